#pragma once
// The wait cursor from construction to destruction (nested ones stack). Does nothing without a
// widget application. GUI thread only.

namespace kvo {

class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_active;
};

} // namespace kvo
