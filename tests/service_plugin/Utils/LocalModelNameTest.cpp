// Online model names as local file names: whatever the name holds, the files land directly in
// the chosen folder under a plain name.

#include "service_plugin/Utils/LocalModelName.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(LocalModelName, HostileNamesBecomePlainFileNames)
{
    const struct
    {
        const char* name;
        QString online;
        QString local;
    } cases[] = {
        {"plain", "Harbour 2030", "Harbour 2030"},
        {"keeps letters of any script", QString::fromUtf8("Straßen & Plätze 100%"),
         QString::fromUtf8("Straßen & Plätze 100%")},
        {"parent steps", "../../etc/passwd", "etcpasswd"},
        {"steps that join after removal", "a/.../..../b", "a.b"},
        {"backslashes", "..\\..\\Windows\\x", "Windowsx"},
        {"absolute path", "/tmp/model", "tmpmodel"},
        {"reserved characters", "a<b>c:d\"e|f?g*h", "abcdefgh"},
        {"control characters", QString("line\nbreak\ttab") + QChar(0x7f) + QChar(0x1b) + "esc",
         "linebreaktabesc"},
        {"invisible format characters", QString("right") + QChar(0x202e) + "gpj.exe", "rightgpj.exe"},
        {"leading dot would hide it", ".hidden", "hidden"},
        {"dots and blanks at the ends", " . name . ", "name"},
        {"reserved device name", "con", "con_"},
        {"device name inside a longer name", "Console", "Console"},
        {"nothing left", "../..", ""},
        {"only separators", "///", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kvo::LocalModelName::Clean(c.online), c.local);
    }
}

TEST(LocalModelName, AFileMadeFromANameLiesDirectlyInTheFolder)
{
    EXPECT_EQ(kvo::LocalModelName::PathIn("/data/models/", "Town.sqlite"), "/data/models/Town.sqlite");
    EXPECT_EQ(kvo::LocalModelName::PathIn("/data/models/../m", "Town.files"), "/data/m/Town.files");
    QStringList bads = {"", ".", "..", "../Town.sqlite", "a/b"};
    bads << QString("a") + QChar(0) + "b";
    for (const QString& bad : bads) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_TRUE(kvo::LocalModelName::PathIn("/data/models", bad).isEmpty());
    }
    EXPECT_TRUE(kvo::LocalModelName::PathIn("", "Town.sqlite").isEmpty());
}

} // namespace
