#pragma once
// A temporary folder for LandXML texts written by the tests.

#include <QTemporaryDir>

#include <fstream>
#include <string>

namespace ymrtest {

class LandXmlFiles
{
public:
    // Writes text to a new file of the folder; its path.
    std::wstring write(const std::string& text, const std::string& name = "file.xml")
    {
        const std::string path = m_dir.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return QString::fromStdString(path).toStdWString();
    }
    std::wstring path(const std::string& name) const
    {
        return QString::fromStdString(m_dir.path().toStdString() + "/" + name).toStdWString();
    }

private:
    QTemporaryDir m_dir;
};

// A LandXML document around body (the elements below the root).
inline std::string landXml(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" "
           "version=\"1.2\">\n" +
           body + "\n</LandXML>\n";
}

} // namespace ymrtest
