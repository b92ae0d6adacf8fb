#pragma once
// The texts that the suite's runner and its test sets share: the parts of the result files' names
// and the names of the fixtures the test sets make on the service and in the model folder. Each
// file that includes this header holds its own copies (const at namespace level), built when the
// library loads. The test accounts' addresses are not here: they are test configuration
// (UnitTestConfig).

#include <QCoreApplication>
#include <QString>

namespace kvo {

// Result files: "<log folder>/ServiceUnitTests-<yyyy-MM-dd>_<nnn>.csv" and the log beside it.
const QString kstr_UT_CSV_FILE_PREFIX = QCoreApplication::translate("QObject", "/ServiceUnitTests-");
const QString kstr_UT_CSV_FILE_EXTENSION = QCoreApplication::translate("QObject", ".csv");
const QString kstr_UT_LOG_FILE_PREFIX = QCoreApplication::translate("QObject", "/ServiceTestLog-");
const QString kstr_UT_LOG_FILE_EXTENSION = QCoreApplication::translate("QObject", ".log");

const QString kstr_UT_UNICODE_TEXT = QString::fromWCharArray(L"\u6771\u4eac");
const QString kstr_UT_DOWNLOAD_FOLDER = QStringLiteral("unittestdownloadfolder");
const QString kstr_UT_LOCK_FOLDER = QStringLiteral("unittestlockfolder");
const QString kstr_UT_MODEL_EMPTY = QStringLiteral("unittestmodelempty");
const QString kstr_UT_MODEL = QStringLiteral("unittestmodel") + kstr_UT_UNICODE_TEXT;
const QString kstr_UT_MODEL_WITH_PROPOSAL = QStringLiteral("unittestmodelwithproposal");
const QString kstr_UT_MODEL_WITH_PROPOSAL1 = QStringLiteral("unittestmodelwithproposal1");
const QString kstr_UT_MODEL_WITH_PROPOSAL3 = QStringLiteral("unittestmodelwithproposal3");
const QString kstr_UT_MODEL_WITH_PROPOSAL10 = QStringLiteral("unittestmodelwithproposal10");
const QString kstr_UT_MODEL_SYNC_SOURCE = QStringLiteral("unittestmodelsyncsource");
const QString kstr_UT_MODEL_SYNC_TARGET = QStringLiteral("unittestmodelsynctarget");
const QString kstr_UT_PROPOSAL = QStringLiteral("unittestproposal");
const QString kstr_UT_PROPOSAL_NONEXISTING = QStringLiteral("unittestproposalnonexisting");
const QString kstr_UT_MODEL_HISTORY = QStringLiteral("unittestmodelhistory");
const QString kstr_UT_RASTER_SOURCE = QStringLiteral("unittestrastersource");
const QString kstr_UT_RASTER_TARGET = QStringLiteral("unittestrastertarget");
const QString kstr_UT_GROUP_OMEGA = QString::fromWCharArray(L"UnitTestGroup\u03a9");
const QString kstr_UT_GROUP_ALPHA = QString::fromWCharArray(L"UnitTestGroupAlpha");
const QString kstr_UT_GROUP_BETA = QString::fromWCharArray(L"UnitTestGroupBeta");
const QString kstr_UT_GROUP_DELTA = QString::fromWCharArray(L"UnitTestGroup\u0394");
const QString kstr_UT_GROUP_DESCRIPTION = QString::fromWCharArray(
    L"This is a test group! "
    L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!@#$%^&*()-_=+{}|[]");
// U+0391 to U+03A9 with U+03A2, which names no character, among them: 25 code points.
const QString kstr_UT_GREEK_CAPITALS = [] {
    QString text;
    for (ushort c = 0x391; c <= 0x3a9; ++c) {
        text.append(QChar(c));
    }
    return text;
}();
const QString kstr_UT_GROUP_DESCRIPTION_ALT =
    QString::fromWCharArray(L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!@#$%^&*()-_=+{}|"
                            L"[] This is a test group!");
const QString kstr_UT_CJK_TEXT = QString::fromWCharArray(L"\u6771\u4eac\u6003\u60f3");
const QString kstr_UT_MODEL_OMEGA = QString::fromWCharArray(L"UnitTestModelOmega");
const QString kstr_UT_MODEL_ALPHA = QString::fromWCharArray(L"UnitTestModelAlpha");
const QString kstr_UT_MODEL_BETA = QString::fromWCharArray(L"UnitTestModelBeta");
const QString kstr_UT_MODEL_DELTA = QString::fromWCharArray(L"UnitTestModelDelta");
const QString kstr_UT_MODEL_GREEK_OMEGA = QString::fromWCharArray(L"UnitTestModel\u03a9");
const QString kstr_UT_MODEL_GREEK_ALPHA = QString::fromWCharArray(L"UnitTestModel\u0391");
const QString kstr_UT_MODEL_GREEK_BETA = QString::fromWCharArray(L"UnitTestModel\u0392");
const QString kstr_UT_MODEL_GREEK_DELTA = QString::fromWCharArray(L"UnitTestModel\u0394");
const QString kstr_UT_LOCK_MODEL = QString::fromWCharArray(L"UnitTestLockModel");
const QString kstr_UT_LOCK_MODEL_GREEK =
    QString::fromWCharArray(L"UnitTestLock\u039c\u03bf\u03b4\u03b5\u03bb");
const QString kstr_UT_MODEL_READER = QString::fromWCharArray(L"UnitTestModelReader");
const QString kstr_UT_MODEL_AUTHOR = QString::fromWCharArray(L"UnitTestModelAuthor");
const QString kstr_UT_MODEL_PUBLISHER = QString::fromWCharArray(L"UnitTestModelPublisher");
const QString kstr_UT_SCENARIO = QStringLiteral("unittestscenario");
const QString kstr_UT_SCENARIO_NONEXISTING = QStringLiteral("unittestscenarionotexist");

} // namespace kvo
