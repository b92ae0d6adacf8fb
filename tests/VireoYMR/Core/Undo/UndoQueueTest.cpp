/*
 * Checks a command queue through commands that append their calls to a shared log, so one vector
 * comparison covers both which calls were made and their order. Test and commands hold the log by
 * shared_ptr, so destructor entries can be read after the commands are gone. The queue takes raw
 * pointers and destroys them itself; the tests delete nothing.
 */
#include "VireoYMR/Core/Undo/UndoQueue.h"
#include "VireoYMR/Core/Undo/UndoCommand.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Vireo;

namespace {

using Log = std::vector<std::string>;

// Writes "<name>.Do", ".Undo", ".~" into a shared log.
class LoggingCommand : public UndoCommand
{
public:
    LoggingCommand(std::string name, std::shared_ptr<Log> log, bool result = true)
        : m_name(std::move(name)), m_log(std::move(log)), m_result(result)
    {
    }
    ~LoggingCommand() override { m_log->push_back(m_name + ".~"); }
    bool Do() override
    {
        m_log->push_back(m_name + ".Do");
        return m_result;
    }
    void Undo() override { m_log->push_back(m_name + ".Undo"); }

private:
    std::string m_name;
    std::shared_ptr<Log> m_log;
    bool m_result;
};

TEST(UndoQueue, EmptyEndsRefuse)
{
    UndoQueue q;
    EXPECT_FALSE(q.Undo());
    EXPECT_FALSE(q.Redo());
    EXPECT_FALSE(q.CanUndo());
    EXPECT_FALSE(q.CanRedo());
    EXPECT_FALSE(q.Push(nullptr, true));
    EXPECT_EQ(q.Count(), 0u);
}

TEST(UndoQueue, UndoRedoUndoCallsTheCommandInOrder)
{
    auto log = std::make_shared<Log>();
    UndoQueue q;
    // The raw pointer stays readable after Push because the queue keeps the command alive until q
    // is destroyed.
    auto* a = new LoggingCommand("a", log);
    EXPECT_TRUE(q.Push(a, true));
    EXPECT_FALSE(a->IsUndone());
    EXPECT_FALSE(q.Redo()) << "position at the end";
    EXPECT_TRUE(q.Undo());
    EXPECT_TRUE(a->IsUndone());
    EXPECT_TRUE(q.Redo());
    EXPECT_FALSE(a->IsUndone());
    EXPECT_TRUE(q.Undo());
    EXPECT_TRUE(a->IsUndone());
    EXPECT_EQ(*log, (Log{"a.Do", "a.Undo", "a.Do", "a.Undo"}));
}

TEST(UndoQueue, PushDestroysTheUndoneCommandsFirst)
{
    auto log = std::make_shared<Log>();
    UndoQueue q;
    q.Push(new LoggingCommand("a", log), true);
    q.Push(new LoggingCommand("b", log), true);
    q.Push(new LoggingCommand("c", log), true);
    q.Undo();
    q.Undo();
    // Position is 1 here, with b and c undone. Pushing d removes both and leaves a and d, hence
    // the count of 2.
    log->clear();
    EXPECT_FALSE(q.Push(new LoggingCommand("d", log, false), false)) << "execute false: Do is not run";
    EXPECT_EQ(*log, (Log{"b.~", "c.~"}));
    EXPECT_FALSE(q.CanRedo());
    EXPECT_EQ(q.Count(), 2u);
    EXPECT_EQ(q.Position(), 2u);
    // e stays in the queue although its Do returns false: it is undone and destroyed below.
    EXPECT_FALSE(q.Push(new LoggingCommand("e", log, false), true)) << "Do's result is passed on";

    log->clear();
    q.Undo();
    q.Clear();
    EXPECT_EQ(*log, (Log{"e.Undo", "a.~", "d.~", "e.~"})) << "oldest first, undone ones too";
    EXPECT_EQ(q.Position(), 0u);
    EXPECT_FALSE(q.CanUndo());
}

TEST(UndoQueue, DestructionFreesEveryCommandOnce)
{
    auto log = std::make_shared<Log>();
    {
        UndoQueue q;
        q.Push(new LoggingCommand("a", log), true);
        q.Push(new LoggingCommand("b", log), true);
        q.Undo();
    }
    // The inner scope ends q before this comparison, so the log already holds the destructor
    // entries.
    EXPECT_EQ(*log, (Log{"a.Do", "b.Do", "b.Undo", "a.~", "b.~"}));
}

} // namespace
