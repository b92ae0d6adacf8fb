// The table of case descriptions of the built-in service test suite: one line per case key
// ("<set id>-<case id>") that says what the case checks; the log entries write it into the CSV
// rows. The account preparation (R) and clean-up (C) steps are named after the fixtures they make.

#include "service_plugin/UnitTesting/ServiceTestSuite.h"
#include "service_plugin/UnitTesting/ServiceUnitTest.h"
#include "service_plugin/UnitTesting/UnitTestConstants.h"

#include <QMap>

namespace kvo {

namespace {

// Gives the functions below the one map they share, by reference, so that a text stored through
// SetCaseDescription is seen by the next lookup. Keep the result as a reference: a copy would be a
// separate map, and inserts into it would be lost to the others. QMap does no locking of its own,
// so callers on different threads have to order their calls themselves, for example by filling the
// table before other threads start to read it.
QMap<QString, QString>& descriptionTable()
{
    // A local static is built when control first reaches it, so the map exists even if the first
    // call comes from the constructor of another static object; a map at namespace scope might not
    // be built yet at that moment. The language has it built once, also when several threads
    // arrive together. It starts empty and is destroyed at program exit, so code that runs after
    // that must not ask for it.
    static QMap<QString, QString> descriptions;
    return descriptions;
}

// One entry of the list in InitializeCaseDescriptions, before its two ids are joined to a key. It
// is an aggregate without constructors, so the braces of each row fill the members in the order
// they are declared. The first two have the same type: swapping them here, or in a row, would
// still compile and would build keys the wrong way round.
struct DescriptionRow
{
    // Points to a string literal, which lives as long as the program, so the row has nothing to
    // free. The characters are read as Latin-1 later, one byte for each character; an id with
    // characters outside that range would not come through unchanged.
    const char* setId;
    // A letter and two digits, such as P04. The zero is part of the id: keys are compared as text,
    // so a row written as P4 would not be found by a lookup for P04.
    const char* caseId;
    // A QString and not a char pointer because the rows use QStringLiteral, which lays out the
    // UTF-16 data at compile time. Storing such a text in the map then passes on a handle to that
    // data and does not copy the characters.
    QString description;
};

// Composes the lines of the fixture steps from two arrays of names, so that the creating,
// publishing and deleting lines for a model or group agree on its name. One set gets C01 to C11.
// The other gets R01 to R20: eight models, four groups, three users, one step for the memberships
// and four for publishing. The numbers come from positions in the arrays and from fixed offsets,
// so inserting a step moves those after it. Only texts are stored; no model, group or user is
// touched.
void fillFixtureSteps()
{
    // The order carries meaning. Index i becomes step i + 1 in both sets, and each even index
    // forms a publishing pair with the one after it: 0 and 1 are the omega constants, 2 and 3
    // alpha, 4 and 5 beta, 6 and 7 delta. Moving a single entry renumbers its create and delete
    // lines and splits a pair.
    const QString models[] = {kstr_UT_MODEL_OMEGA,       kstr_UT_MODEL_GREEK_OMEGA, kstr_UT_MODEL_ALPHA,
                              kstr_UT_MODEL_GREEK_ALPHA, kstr_UT_MODEL_BETA,        kstr_UT_MODEL_GREEK_BETA,
                              kstr_UT_MODEL_DELTA,       kstr_UT_MODEL_GREEK_DELTA};
    // Index i becomes step i + 9 of the R series: alpha R09, beta R10, omega R11, delta R12. The
    // model pairs start with omega instead, so a pair and its group have different indexes, and
    // the publish loop needs the targets array to get from one to the other.
    const QString groups[] = {kstr_UT_GROUP_ALPHA, kstr_UT_GROUP_BETA, kstr_UT_GROUP_OMEGA,
                              kstr_UT_GROUP_DELTA};
    // InitializeCaseDescriptions has rows under this set id too, with case ids that start with P.
    // The letter C gives the steps here keys of their own, so neither place overwrites the other.
    const QString clean = QStringLiteral("TKQ-4424");
    // Also shared with rows further down, there with case ids in P and N. The letter R keeps the
    // two apart.
    const QString prepare = QStringLiteral("TKQ-4422");
    // Makes a case id from a letter and a number: id('C', 1) gives C01 and id('R', 20) gives R20.
    // All steps below take their ids from here, so they have the same two-digit form as the ids
    // typed out in the rows.
    auto id = [](QChar letter, int n) {
        // The first arg replaces the lowest marker, %1, and leaves C%2. The second replaces %2
        // with the number in base 10, filled on the left with zeros to a width of 2. The width is
        // a minimum and not a limit: 100 would give C100, which sorts as text between C10 and C11.
        return QStringLiteral("%1%2").arg(letter).arg(n, 2, 10, QLatin1Char('0'));
    };
    // The bound is the length of models, written by hand. A ninth model needs more than a larger
    // bound: its line would go to C09, and the call after the loop would replace it with the line
    // about users in groups. The later numbers have to move up as well.
    for (int i = 0; i < 8; ++i) {
        // The index counts from 0 and the steps from 1, so models[0] is stored under C01 and
        // models[7] under C08. The joined text is a temporary, and the map keeps its own QString,
        // so nothing in the table depends on the local arrays after the return.
        ServiceTestSuite::SetCaseDescription(clean, id('C', i + 1),
                                             QStringLiteral("Deletes model: ") + models[i]);
    }
    // The first number after the model loop, which ends at C08. From here the numbers are fixed.
    // One line speaks for all groups together, so it stays a single step however many entries the
    // groups array has.
    ServiceTestSuite::SetCaseDescription(clean, id('C', 9), QStringLiteral("Deletes users from groups"));
    // The numbers put the models, C01 to C08, before the groups. That agrees with a row further
    // down, which says that a group with a model in it cannot be deleted. Keep this order when
    // steps are renumbered.
    ServiceTestSuite::SetCaseDescription(clean, id('C', 10), QStringLiteral("Deletes test groups"));
    // The last step of the C series. The users follow the memberships of C09 and the groups of
    // C10, the reverse of the R series, where groups come first, then users, then memberships.
    ServiceTestSuite::SetCaseDescription(clean, id('C', 11), QStringLiteral("Deletes test users"));
    // Reads the same array in the same order as the deleting loop, so the numbers of the two
    // series match: R03 creates what C03 deletes, both named by models[2]. Changing the order or
    // the offset in just one of the two loops would lose that match.
    for (int i = 0; i < 8; ++i) {
        // Fills R01 to R08. The offset of the group loop below is built on this end, so a longer
        // list of models has to raise that offset too.
        ServiceTestSuite::SetCaseDescription(prepare, id('R', i + 1),
                                             QStringLiteral("Creates model: ") + models[i]);
    }
    // Again a length written by hand, here that of groups. A fifth group would land on R13, and
    // the line for the reader user, which is stored afterwards, would replace it.
    for (int i = 0; i < 4; ++i) {
        // The offset 9 is made of the eight model steps and one more because the index starts at
        // 0. So i = 0 stores groups[0] under R09, and i = 3 stores groups[3] under R12.
        ServiceTestSuite::SetCaseDescription(prepare, id('R', i + 9),
                                             QStringLiteral("Creates group: ") + groups[i]);
    }
    // R13 to R15 describe one user for each of three roles, with the numbers typed out. Adding a
    // role here moves the membership step at R16 and the offset 17 of the publish loop.
    ServiceTestSuite::SetCaseDescription(prepare, id('R', 13),
                                         QStringLiteral("Creates user for reader role"));
    // The role names in these three lines are plain text and not constants like the model and
    // group names, so a role that gets a new name has to be changed here by hand.
    ServiceTestSuite::SetCaseDescription(prepare, id('R', 14),
                                         QStringLiteral("Creates user for author role"));
    ServiceTestSuite::SetCaseDescription(prepare, id('R', 15),
                                         QStringLiteral("Creates user for publisher role"));
    // Speaks of the groups from R09 to R12 and the users from R13 to R15, so its number has to
    // stay above both. It is also the last number before the publish loop starts at R17.
    ServiceTestSuite::SetCaseDescription(prepare, id('R', 16),
                                         QStringLiteral("Add test users to test groups"));
    // Two models to one group each: models 1 and 2 to group 3, 3 and 4 to group 1, 5 and 6 to group 2,
    // 7 and 8 to group 4.
    const int targets[] = {2, 0, 1, 3};
    // One step for each pair of models, so four rounds cover eight models. The targets array needs
    // one entry for each pair, and each entry must be a valid index of groups, 0 to 3. Nothing
    // checks this, and a larger value would read past the end of the array.
    for (int i = 0; i < 4; ++i) {
        // With i = 0, R17 names models[0] and models[1], the omega pair, and groups[targets[0]],
        // which is groups[2], the omega group. With i = 1, R18 names models[2] and models[3] with
        // groups[0], alpha. R19 takes models[4] and models[5] with groups[1], beta, and R20 takes
        // models[6] and models[7] with groups[3], delta. So each pair goes to the group whose
        // constant has the matching name; a change to any of the three arrays has to keep it so.
        ServiceTestSuite::SetCaseDescription(prepare, id('R', i + 17),
                                             QStringLiteral("Publish ") + models[2 * i] +
                                                 QStringLiteral(" and ") + models[2 * i + 1] +
                                                 QStringLiteral(" to ") + groups[targets[i]]);
    }
}

} // namespace

// Fills the shared table, first with the composed fixture lines and then with the fixed rows. The
// lookups do not call it: until it has run, GetCaseDescription finds no entry and the list of keys
// is empty. It has to come before other uses of SetCaseDescription, because a single entry stored
// earlier is enough to make it return without adding its own.
void ServiceTestSuite::InitializeCaseDescriptions()
{
    // No function here removes an entry, so once the table is filled this test stays true and a
    // second call changes nothing. A text replaced through SetCaseDescription after the first call
    // is therefore kept. The test looks only at whether there is some entry, not at which keys
    // exist.
    if (!descriptionTable().isEmpty()) {
        // Returns before the array below is built, so a repeated call does not construct all the
        // rows just to throw them away.
        return;
    }
    // Could run after the rows with the same result. Its case ids start with C or R and those of
    // the rows with P or N, so no key is written by both, even in the two sets they share. A new
    // row with a C or R id in one of those sets would replace a composed line.
    fillFixtureSteps();
    // The array takes its length from its entries, so a new case needs one more row and no other
    // change. Some texts refer to another case of the same set and are stored as written, not
    // resolved. In the group model cases P19 begins "as P09", P09 begins "as P03", and only P03
    // spells out the steps. Before renumbering or rewording a case, look for rows that name it.
    // The numbers within a set may have gaps, so do not count through them to find the cases.
    const DescriptionRow rows[] = {
        {"TKQ-4424", "P04", QStringLiteral("The user should be able to download an empty model.")},
        {"TKQ-4424", "P05", QStringLiteral("The user should be able to download a large model (Salzburg).")},
        {"TKQ-4424", "P06", QStringLiteral("The user should be able to download a model with a proposal.")},
        {"TKQ-4424", "P10",
         QStringLiteral("The user should be able to download a model with a unicode name")},
        {"TKQ-4422", "P05", QStringLiteral("Publish a model with a name that uses non-ASCII characters")},
        {"TKQ-4422", "P08",
         QStringLiteral("Publish a large model (Salzburg) and ensure no timeouts are exceeded so that the "
                        "Publish is successful.")},
        {"TKQ-4422", "P09", QStringLiteral("Publish an empty model")},
        {"TKQ-4422", "P10", QStringLiteral("Publish a model with a proposal")},
        {"TKQ-4422", "P11",
         QStringLiteral("Can publish a model with the same name when one already in another group on the "
                        "same account.")},
        {"TKQ-4422", "P12", QStringLiteral("The publish tests, case P12")},
        {"TKQ-4422", "P13",
         QStringLiteral("A user can publish the master of the model which has one proposal.")},
        {"TKQ-4422", "P14", QStringLiteral("The publish tests, case P14")},
        {"TKQ-4422", "P15",
         QStringLiteral(
             "A user can publish the master and three proposals of the model which has three proposals.")},
        {"TKQ-4422", "P16",
         QStringLiteral(
             "A user can publish the master and ten proposals of the model which has ten proposals.")},
        {"TKQ-4422", "N03",
         QStringLiteral("SetAccessInfo with a AccessInfo of ServiceHost \"127.0.0.1\" (the loopback "
                        "address), AccountId \"Invalid Account\", AccountName \"Invalid Service\", GroupId 0 "
                        "and an empty GroupName; publish kstr_UT_MODEL_EMPTY with no proposals; then "
                        "SetAccessInfo with the test's own access again")},
        {"TKQ-4422", "N11",
         QStringLiteral("Cannot publish a model with the same name to the same group and account when one "
                        "already exists in the group.")},
        {"TKQ-4422", "N12",
         QStringLiteral("Cannot publish a model with a different case insensitive version of the same name "
                        "to the same group on an account.")},
        {"TKQ-4425", "P01",
         QStringLiteral("Synchronize a small model that has no changes either locally or service side "
                        "(expect result to indicate no updates sent or received in some fashion)")},
        {"TKQ-4425", "P02", QStringLiteral("Synchronize a small model that has minor local changes")},
        {"TKQ-4425", "P03", QStringLiteral("Synchronize a small model that has minor changes service side")},
        {"TKQ-4425", "P04",
         QStringLiteral("Synchronize a small model that has minor changes both locally and on the service "
                        "(but they are different updates)")},
        {"TKQ-4425", "P05",
         QStringLiteral("Synchronize a small model that has minor changes both locally and on the service "
                        "(and their changes conflict)")},
        {"TKQ-4425", "P06", QStringLiteral("Synchronize a small model that has a proposal added locally")},
        {"TKQ-4425", "P07",
         QStringLiteral("Synchronize a small model that has a proposal added on the service")},
        {"TKQ-4425", "P08",
         QStringLiteral("Synchronize a small model that has a proposal added locally and a different "
                        "proposal added on the service")},
        {"TKQ-4425", "P09", QStringLiteral("TestProposalAdded(on, on)")},
        {"TKQ-4425", "P10",
         QStringLiteral(
             "Synchronize a small model that has a proposal where the proposal has minor changes")},
        {"TKQ-4425", "P11",
         QStringLiteral("Synchronize a small model that has a proposal where the proposal has minor changes "
                        "service side.")},
        {"TKQ-4425", "P12",
         QStringLiteral("Synchronize a small model that has a proposal where the same proposal has minor "
                        "changes both locally and service side (but they are different updates)")},
        {"TKQ-4425", "P13",
         QStringLiteral("Synchronize a small model that has a proposal where the same proposal has minor "
                        "changes both locally and service side (and their changes conflict)")},
        {"TKQ-4425", "P14",
         QStringLiteral("Synchronize a small model that has a proposal where the master has minor changes")},
        {"TKQ-4425", "P15",
         QStringLiteral("Synchronize a small model that has a proposal where the master has minor changes "
                        "service side")},
        {"TKQ-4425", "P16",
         QStringLiteral("Synchronize a small model that has a proposal where the master and the proposal has "
                        "minor changes")},
        {"TKQ-4425", "P17",
         QStringLiteral("Synchronize a small model that has a proposal where the master and the proposal has "
                        "minor changes service side")},
        {"TKQ-4425", "P18",
         QStringLiteral("Synchronize a small model that has a proposal where the master has local changes "
                        "and the proposal has minor changes service side")},
        {"TKQ-4425", "P19",
         QStringLiteral("Synchronize a small model that has a proposal where the proposal has local changes "
                        "and the master has minor changes service side")},
        {"TKQ-4425", "P20",
         QStringLiteral(
             "Synchronize a small model that has multiple proposals where the proposals have local changes")},
        {"TKQ-4425", "P21",
         QStringLiteral("Synchronize a small model that has multiple proposals where the proposals have "
                        "changes service side")},
        {"TKQ-4425", "P22",
         QStringLiteral("Synchronize a small model that has multiple proposals where one of the proposals "
                        "has local changes and the master has changes")},
        {"TKQ-4425", "P23",
         QStringLiteral("Synchronize a small model that has multiple proposals where one of the proposals "
                        "and the master has changes service side")},
        {"TKQ-4425", "P24",
         QStringLiteral(
             "Synchronize a small model that has multiple proposals where one of the proposals has local "
             "changes and the master has changes and the other proposal has changes service side")},
        {"TKQ-4425", "P25", QStringLiteral("Synchronize a small model that has a local proposal deleted")},
        {"TKQ-4425", "P26",
         QStringLiteral("Synchronize a small model that has a service side proposal deleted")},
        {"TKQ-4425", "P27",
         QStringLiteral("Synchronize a small model that has a multiple local proposals deleted")},
        {"TKQ-4425", "P28",
         QStringLiteral("Synchronize a small model that has multiple service side proposals deleted")},
        {"TKQ-4425", "P29",
         QStringLiteral(
             "Synchronize a small model where the model name has been changed in the City Properties")},
        {"TKQ-4425", "P30",
         QStringLiteral("Synchronize a small model where the model name has been changed in the City "
                        "Properties service side")},
        {"TKQ-4425", "P31",
         QStringLiteral("Synchronize a small model that has been saved to a new name locally where changes "
                        "exist locally")},
        {"TKQ-4425", "P32",
         QStringLiteral("Synchronize a small model that has been saved to a new folder locally where changes "
                        "exist locally")},
        {"TKQ-4425", "P33",
         QStringLiteral("Synchronize a small model that has been saved to a new name locally where changes "
                        "exist service side")},
        {"TKQ-4425", "P34",
         QStringLiteral("Synchronize a small model that has been saved to a new folder locally where changes "
                        "exist service side")},
        {"TKQ-4425", "P35",
         QStringLiteral("2 users synchronize a small model that has a proposal: user 1 modifies the proposal "
                        "and syncs, user 2 deletes the proposal and syncs. The proposal should be updated if "
                        "user 1 syncs first. (download a new instance to confirm)")},
        {"TKQ-4425", "P36",
         QStringLiteral("2 users synchronize a small model that has a proposal: user 1 modifies the proposal "
                        "and syncs, user 2 deletes the proposal and syncs. The proposal should be deleted if "
                        "user 2 syncs first. (download a new instance to confirm)")},
        {"TKQ-4818", "P01", QStringLiteral("The proposal deletion tests, case P01")},
        {"TKQ-4818", "N01", QStringLiteral("The proposal deletion tests, case N01")},
        {"TKQ-4723", "P01", QStringLiteral("The model history tests, case P01")},
        {"TKQ-4723", "P02", QStringLiteral("The model history tests, case P02")},
        {"TKQ-4723", "P03",
         QStringLiteral(
             "UtModelHistory::CheckHistory with the expected history, an empty proposal name and no dates")},
        {"TKQ-4723", "P04",
         QStringLiteral("UtModelHistory::CheckHistoryWithMaster with the expected history with master, an "
                        "empty proposal name, the start date and no end date")},
        {"TKQ-4723", "P05",
         QStringLiteral("UtModelHistory::CheckHistoryWithMaster with the expected history with master, an "
                        "empty proposal name, the start date and the current date and time as end")},
        {"TKQ-4723", "P06",
         QStringLiteral(
             "UtModelHistory::CheckHistory with the expected history, kstr_UT_PROPOSAL and no dates")},
        {"TKQ-4723", "P07",
         QStringLiteral("UtModelHistory::CheckHistory with the expected history, kstr_UT_PROPOSAL, the start "
                        "date and no end date")},
        {"TKQ-4723", "P08",
         QStringLiteral("UtModelHistory::CheckHistory with the expected history, kstr_UT_PROPOSAL, the start "
                        "date and the current date and time as end")},
        {"TKQ-4723", "P10", QStringLiteral("UtModelHistory::CheckModifiedDate")},
        {"TKQ-4723", "P11", QStringLiteral("UtModelHistory::CheckAuthor with an empty text")},
        {"TKQ-4723", "P12", QStringLiteral("The model history tests, case P12")},
        {"TKQ-4723", "P13", QStringLiteral("The model history tests, case P13")},
        {"TKQ-4723", "N01", QStringLiteral("The model history tests, case N01")},
        {"TKQ-4723", "N02",
         QStringLiteral(
             "GetModelHistory for the model \"InvalidModel\", an empty proposal name and no dates")},
        {"TKQ-4723", "N03",
         QStringLiteral(
             "GetModelHistory for kstr_UT_MODEL_HISTORY, the proposal \"InvalidProposal\" and no dates")},
        {"TKQ-4723", "N04",
         QStringLiteral("GetModelHistory for kstr_UT_MODEL_HISTORY, the proposal kstr_UT_PROPOSAL, the "
                        "current date and time as start and the start date (1 January 2011) as end")},
        {"TKQ-4426", "P01",
         QStringLiteral("A user with Admin role can delete a model from the service account")},
        {"TKQ-4426", "P02",
         QStringLiteral("When a model is deleted, a Fernwave notification is sent to the group for that "
                        "service account")},
        {"TKQ-4426", "P03",
         QStringLiteral(
             "If a model is downloaded but has been deleted from the service, a user with Admin role can "
             "reset the Publish status on the local copy if they are connected to the service")},
        {"TKQ-4426", "P04",
         QStringLiteral("If a model is deleted from the service and the Publish status has been reset on a "
                        "local copy, it can be republished to the service")},
        {"TKQ-4426", "P05", QStringLiteral("The model deletion tests, case P05")},
        {"TKQ-4426", "P06", QStringLiteral("The model deletion tests, case P06")},
        {"TKQ-4426", "P07", QStringLiteral("A user with Admin role can delete a model with a unicode name")},
        {"TKQ-4426", "P08", QStringLiteral("A user with Admin role can delete a model with a proposal")},
        {"TKQ-4426", "N01", QStringLiteral("The model deletion tests, case N01")},
        {"TKQ-4426", "N02", QStringLiteral("The model deletion tests, case N02")},
        {"TKQ-4426", "N03", QStringLiteral("The model deletion tests, case N03")},
        {"TKQ-4426", "N04", QStringLiteral("The model deletion tests, case N04")},
        {"TKQ-4426", "N05", QStringLiteral("The model deletion tests, case N05")},
        {"TKQ-4426", "N06", QStringLiteral("The model deletion tests, case N06")},
        {"TKQ-4426", "N07",
         QStringLiteral("If a model has been deleted from the service a user should not be able to "
                        "synchronize the model")},
        {"TKQ-4998", "P01",
         QStringLiteral("I can download a model while no other clients are synchronizing raster data.")},
        {"TKQ-4998", "P02", QStringLiteral("The raster data tests, case P02")},
        {"TKQ-4998", "P03",
         QStringLiteral("PublishModel for kstr_UT_RASTER_SOURCE into the test group (the test manager looks "
                        "the group up by its GroupName) with an empty description and no proposals; then, "
                        "whatever the publish returned, GetGroupModel for the test group and "
                        "kstr_UT_RASTER_SOURCE replaces the online model")},
        {"TKQ-4998", "P04",
         QStringLiteral("DownloadModel of kstr_UT_RASTER_SOURCE from the test group under the name "
                        "kstr_UT_RASTER_TARGET into the model directory, with the flag set that has the "
                        "download flow open the downloaded model in the application afterwards")},
        {"TKQ-4998", "P05",
         QStringLiteral(
             "OpenModel for kstr_UT_RASTER_SOURCE in the model directory; ModifyFirstDataSource for the city "
             "model of the opened document (none when nothing was opened), which imports the model's first "
             "import record again; only when that returns true, synchronise with the online model for "
             "kstr_UT_RASTER_SOURCE, an empty description and no proposals")},
        {"TKQ-4998", "P06",
         QStringLiteral("synchronise with the online model for kstr_UT_RASTER_TARGET, an empty description "
                        "and no proposals")},
        {"TKQ-4998", "P07",
         QStringLiteral("ListGroupModels of the test group; DeleteModel for every listed model whose "
                        "ModelName equals kstr_UT_RASTER_SOURCE ignoring letter case, in list order")},
        {"TKQ-4998", "P08", QStringLiteral("The raster data tests, case P08")},
        {"TKQ-4998", "P09", QStringLiteral("The raster data tests, case P09")},
        {"TKQ-4998", "P10",
         QStringLiteral("OpenModel for kstr_UT_RASTER_SOURCE in the model directory; TouchFirstDataSource "
                        "for the city model of the opened document, which removes the model's first import "
                        "record; only when there was one, synchronise with the online model for "
                        "kstr_UT_RASTER_SOURCE, an empty description and no proposals")},
        {"TKQ-4998", "P11", QStringLiteral("The raster data tests, case P11")},
        {"TKQ-4998", "P12", QStringLiteral("The raster data tests, case P12")},
        {"TKQ-4998", "P13", QStringLiteral("The raster data tests, case P13")},
        {"TKQ-4998", "P14", QStringLiteral("The raster data tests, case P14")},
        {"TKQ-4998", "P15", QStringLiteral("The raster data tests, case P15")},
        {"TKQ-4998", "P16", QStringLiteral("The raster data tests, case P16")},
        {"TKQ-4998", "N01", QStringLiteral("The raster data tests, case N01")},
        {"TKQ-4998", "N02", QStringLiteral("The raster data tests, case N02")},
        {"TKQ-4998", "N03", QStringLiteral("The raster data tests, case N03")},
        {"TKQ-4998", "N04", QStringLiteral("The raster data tests, case N04")},
        {"TKQ-4998", "N05", QStringLiteral("The raster data tests, case N05")},
        {"TKQ-4998", "N06", QStringLiteral("The raster data tests, case N06")},
        {"TKQ-4998", "N07", QStringLiteral("The raster data tests, case N07")},
        {"TKQ-4998", "N08", QStringLiteral("The raster data tests, case N08")},
        {"TKQ-4998", "N09", QStringLiteral("The raster data tests, case N09")},
        {"TKQ-4998", "N10", QStringLiteral("The raster data tests, case N10")},
        {"TKQ-4998", "N11", QStringLiteral("The raster data tests, case N11")},
        {"TKQ-4998", "N12", QStringLiteral("The raster data tests, case N12")},
        {"TKQ-4998", "N13", QStringLiteral("The raster data tests, case N13")},
        {"TKQ-4998", "N14", QStringLiteral("The raster data tests, case N14")},
        {"TKQ-4998", "N15", QStringLiteral("The raster data tests, case N15")},
        {"TKQ-4998", "N16", QStringLiteral("The raster data tests, case N16")},
        {"TKQ-4744", "P01", QStringLiteral("Check that the API to send message does not fail")},
        {"TKQ-4743", "P01", QStringLiteral("Add a single user")},
        {"TKQ-4743", "P02", QStringLiteral("Add a single user using Chinese or other foreign characters")},
        {"TKQ-4743", "P03", QStringLiteral("Add multiple valid user's separated by a comma")},
        {"TKQ-4743", "P04",
         QStringLiteral("Add multiple valid user's separated by a comma (include an ID using Chinese or "
                        "other foreign characters")},
        {"TKQ-4743", "P05", QStringLiteral("Delete a single user")},
        {"TKQ-4743", "P06", QStringLiteral("Delete multiple users, but not all of them")},
        {"TKQ-4743", "P07", QStringLiteral("Update multiple users")},
        {"TKQ-4743", "N01",
         QStringLiteral("Delete the single user just added and an error indicating there must be at least 1 "
                        "user is returned")},
        {"TKQ-4743", "N02", QStringLiteral("Add multiple valid user's separated by a semicolon")},
        {"TKQ-4743", "N03",
         QStringLiteral("Add multiple valid user's and one invalid user ID separated by a comma (only the "
                        "valid users should be added and generate an error for the ID that failed)")},
        {"TKQ-4743", "N04",
         QStringLiteral("Attempt to delete all user's and an error indicating there must be at least 1 user "
                        "is returned")},
        {"TKQ-4743", "N05",
         QStringLiteral(
             "After the users have deleted themselves from the list, they cannot add themselves back")},
        {"TKQ-4743", "N06", QStringLiteral("The list returned is not in any particular order")},
        {"TKQ-4743", "N07", QStringLiteral("Add a user with a blank email")},
        {"TKQ-4743", "N08", QStringLiteral("Add a user with an invalid email")},
        {"TKQ-6320", "P01", QStringLiteral("Can test connection and get name of current service account")},
        {"TKQ-8339", "P01", QStringLiteral("Administrator could get the remaining space")},
        {"TKQ-8339", "P02", QStringLiteral("Publisher could get the remaining space")},
        {"TKQ-8339", "P03", QStringLiteral("Reader could get the remaining space")},
        {"TKQ-8339", "P04", QStringLiteral("Author could get the remaining space")},
        {"TKQ-8339", "P05",
         QStringLiteral("User could get the remaining space if there is no model published to the account "
                        "and the account has only one group")},
        {"TKQ-8339", "P06",
         QStringLiteral("User could get the remaining space if there are one or more models without raster "
                        "published to the account and the account has only one group")},
        {"TKQ-8339", "P07",
         QStringLiteral("User could get the remaining space if there are one or more models with raster "
                        "published to the account and the account has only one group")},
        {"TKQ-8339", "P08",
         QStringLiteral("User could get the remaining space if there is no model published to the account "
                        "and the account has several groups")},
        {"TKQ-8339", "P09",
         QStringLiteral("User could get the remaining space if there are one or more models without raster "
                        "published to the account and the account has several groups")},
        {"TKQ-8339", "P10",
         QStringLiteral("User could get the remaining space if there are one or more models with raster "
                        "published to the account and the account has several groups")},
        {"TKQ-8339", "P11",
         QStringLiteral("User should get 0 if the models in the account exceeded the limit")},
        {"TKQ-8339", "N01",
         QStringLiteral("User can't get the remaining space if he's not the account's user")},
        {"TKQ-8339", "N02",
         QStringLiteral("User can't get the remaining space if the account doesn't exist")},
        {"TKQ-5514", "P01", QStringLiteral("Add multiple groups")},
        {"TKQ-5514", "P02", QStringLiteral("Delete multiple groups")},
        {"TKQ-5514", "P03", QStringLiteral("List groups")},
        {"TKQ-5514", "P04", QStringLiteral("Create unicode group name")},
        {"TKQ-5514", "P05", QStringLiteral("Update multiple groups")},
        {"TKQ-5957", "P01", QStringLiteral("The group user tests, case P01")},
        {"TKQ-5957", "P02", QStringLiteral("Add an existing user to a group with Publisher role")},
        {"TKQ-5957", "P03", QStringLiteral("Add an existing user to a group with Author role")},
        {"TKQ-5957", "P04", QStringLiteral("Add an existing user to a group with Reader role")},
        {"TKQ-5957", "P05", QStringLiteral("The group user tests, case P05")},
        {"TKQ-5957", "P06",
         QStringLiteral("Add a new email address to create an account user and add them to a group with "
                        "Publisher role")},
        {"TKQ-5957", "P07", QStringLiteral("The group user tests, case P07")},
        {"TKQ-5957", "P08", QStringLiteral("The group user tests, case P08")},
        {"TKQ-5957", "P09",
         QStringLiteral("Add multiple email addresses to create new account users and add them to a group "
                        "with valid different roles")},
        {"TKQ-5957", "P10",
         QStringLiteral("List all the existing users including UNICODE names in the group")},
        {"TKQ-5957", "P11", QStringLiteral("Delete a user from the group")},
        {"TKQ-5957", "P12", QStringLiteral("Delete multiple users from a group")},
        {"TKQ-5957", "N13", QStringLiteral("Cannot add a duplicate user to a group")},
        {"TKQ-5957", "N14", QStringLiteral("Cannot add an admin user to a group")},
        {"TKQ-5957", "N15", QStringLiteral("Cannot delete a user that does not exist in the group")},
        {"TKQ-5957", "N16", QStringLiteral("Cannot add a user with an invalid role to a group")},
        {"TKQ-5957", "N17", QStringLiteral("Cannot add a user with a null role to a group")},
        {"TKQ-5957", "N18", QStringLiteral("The group user tests, case N18")},
        {"TKQ-5957", "N19", QStringLiteral("Cannot add a null user to a group")},
        {"TKQ-5957", "N20", QStringLiteral("Cannot add an invalid email address to a group")},
        {"TKQ-5957", "N21",
         QStringLiteral("Cannot add multiple valid users and one invalid email address to a group")},
        {"TKQ-5957", "N22", QStringLiteral("Cannot add a user to a group that does not exist")},
        {"TKQ-5957", "N23", QStringLiteral("Cannot add multiple users to a group that does not exist")},
        {"TKQ-5957", "N24", QStringLiteral("The group user tests, case N24")},
        {"TKQ-5957", "P25", QStringLiteral("Update multiple group users with valid different roles")},
        {"TKQ-5958", "P01", QStringLiteral("ListGroupModels for the group map's kstr_UT_GROUP_BETA")},
        {"TKQ-5958", "P02", QStringLiteral("ListGroupModels for the group map's kstr_UT_GROUP_DELTA")},
        {"TKQ-5958", "P03",
         QStringLiteral("DownloadModel of kstr_UT_MODEL_DELTA from the group map's kstr_UT_GROUP_DELTA, "
                        "opened, saved as kstr_UT_MODEL_DELTA into the model folder + \"unitTestReader\"; "
                        "then DeleteModelData of kstr_UT_MODEL_DELTA with that folder")},
        {"TKQ-5958", "P04", QStringLiteral("as P03 with kstr_UT_MODEL_GREEK_DELTA")},
        {"TKQ-5958", "P05",
         QStringLiteral(
             "SynchronizeModel of kstr_UT_MODEL_DELTA with the group kstr_UT_GROUP_DELTA (two arguments)")},
        {"TKQ-5958", "P06", QStringLiteral("as P05 with kstr_UT_MODEL_GREEK_DELTA")},
        {"TKQ-5958", "N01",
         QStringLiteral("CreateModel kstr_UT_MODEL_READER; PublishModel of it to kstr_UT_GROUP_BETA; "
                        "DeleteModelData of it with the model folder")},
        {"TKQ-5958", "N02",
         QStringLiteral("as P14 (change, then send updates of kstr_UT_MODEL_GREEK_DELTA)")},
        {"TKQ-5958", "N03", QStringLiteral("DeleteModel of the model map's kstr_UT_MODEL_GREEK_DELTA")},
        {"TKQ-5958", "N04", QStringLiteral("DeleteModel of the model map's kstr_UT_MODEL_OMEGA")},
        {"TKQ-5958", "N05", QStringLiteral("DeleteModel of the model map's kstr_UT_MODEL_GREEK_OMEGA")},
        {"TKQ-5958", "N06",
         QStringLiteral("as \"Admin\": AddProposal \"ReaderDelProp\" to kstr_UT_MODEL_DELTA (empty folder) "
                        "and SynchronizeModel of kstr_UT_MODEL_DELTA with the group kstr_UT_GROUP_DELTA, the "
                        "description \"Adding ReaderDelProp\", the proposal names (\"ReaderDelProp\") and "
                        "the model folder. As \"Reader\": DeleteModelProposal of \"ReaderDelProp\" of "
                        "kstr_UT_MODEL_DELTA in kstr_UT_GROUP_DELTA, which decides the case. As \"Admin\": "
                        "DeleteLocalProposal of \"ReaderDelProp\" in the model folder and "
                        "DeleteModelProposal of it again; these results are not used")},
        {"TKQ-5958", "P07", QStringLiteral("as P01")},
        {"TKQ-5958", "P08", QStringLiteral("as P02")},
        {"TKQ-5958", "P09",
         QStringLiteral("as P03 with kstr_UT_MODEL_BETA from the group kstr_UT_GROUP_BETA into the model "
                        "folder + \"unitTestAuthor\"")},
        {"TKQ-5958", "P10", QStringLiteral("as P09 with kstr_UT_MODEL_GREEK_BETA")},
        {"TKQ-5958", "P11", QStringLiteral("as P05")},
        {"TKQ-5958", "P12",
         QStringLiteral("AddMinorChange of kstr_UT_MODEL_DELTA on \"master\" in the model folder; then "
                        "SynchronizeModel of kstr_UT_MODEL_DELTA with the group kstr_UT_GROUP_DELTA, an "
                        "empty description, no proposal names and the model folder")},
        {"TKQ-5958", "P13", QStringLiteral("as P06")},
        {"TKQ-5958", "P14", QStringLiteral("as P12 with kstr_UT_MODEL_GREEK_DELTA")},
        {"TKQ-5958", "P15",
         QStringLiteral("as \"Admin\": AddProposal \"AuthorDelProp\" to kstr_UT_MODEL_BETA (empty folder); "
                        "SynchronizeModel of kstr_UT_MODEL_BETA with the group kstr_UT_GROUP_BETA, the "
                        "description \"Adding AuthorDelProp\", the proposal names (\"AuthorDelProp\") and "
                        "the model folder. As \"Author\": DeleteModelProposal of \"AuthorDelProp\" of "
                        "kstr_UT_MODEL_BETA in the group kstr_UT_GROUP_BETA; then DeleteLocalProposal of "
                        "\"AuthorDelProp\" of kstr_UT_MODEL_BETA in the model folder")},
        {"TKQ-5958", "P16", QStringLiteral("as P15 with kstr_UT_MODEL_GREEK_BETA in every step")},
        {"TKQ-5958", "N07", QStringLiteral("as N01 with kstr_UT_MODEL_AUTHOR")},
        {"TKQ-5958", "N08", QStringLiteral("as N03")},
        {"TKQ-5958", "N09", QStringLiteral("as N04")},
        {"TKQ-5958", "N10", QStringLiteral("as N05")},
        {"TKQ-5958", "P17", QStringLiteral("as P01")},
        {"TKQ-5958", "P18", QStringLiteral("as P02")},
        {"TKQ-5958", "P19", QStringLiteral("as P09 into the model folder + \"unitTestPublisher\"")},
        {"TKQ-5958", "P20", QStringLiteral("as P10 into the model folder + \"unitTestPublisher\"")},
        {"TKQ-5958", "P21", QStringLiteral("as P05")},
        {"TKQ-5958", "P22", QStringLiteral("as P12")},
        {"TKQ-5958", "P23", QStringLiteral("as P06")},
        {"TKQ-5958", "P24", QStringLiteral("as P14")},
        {"TKQ-5958", "P25",
         QStringLiteral("CreateModel kstr_UT_MODEL_PUBLISHER; PublishModel of it to kstr_UT_GROUP_BETA; "
                        "ListGroupModels for the group map's kstr_UT_GROUP_BETA; DeleteModel for every "
                        "listed model whose ModelName equals kstr_UT_MODEL_PUBLISHER ignoring case; "
                        "DeleteModelData of kstr_UT_MODEL_PUBLISHER with the model folder")},
        {"TKQ-5958", "P26",
         QStringLiteral("as P25 with the model name \"u03A9u06A9\" followed by kstr_UT_MODEL_PUBLISHER")},
        {"TKQ-5958", "P27", QStringLiteral("the steps of P25")},
        {"TKQ-5958", "P28", QStringLiteral("the steps of P26")},
        {"TKQ-5958", "P29",
         QStringLiteral(
             "AddProposal \"PublisherDelProp\" to kstr_UT_MODEL_DELTA (empty folder); SynchronizeModel of "
             "kstr_UT_MODEL_DELTA with the group kstr_UT_GROUP_DELTA, the description \"Adding "
             "PublisherDelProp\", the proposal names (\"PublisherDelProp\") and the model folder; "
             "DeleteModelProposal of \"PublisherDelProp\" of kstr_UT_MODEL_DELTA in kstr_UT_GROUP_DELTA; "
             "DeleteLocalProposal of it in the model folder")},
        {"TKQ-5958", "P30", QStringLiteral("as P29 with kstr_UT_MODEL_GREEK_DELTA")},
        {"TKQ-5958", "N11", QStringLiteral("as N04")},
        {"TKQ-5958", "N12", QStringLiteral("as N05")},
        {"TKQ-5958", "P31", QStringLiteral("The group model tests, case P31")},
        {"TKQ-5958", "P32", QStringLiteral("The group model tests, case P32")},
        {"TKQ-5958", "P33", QStringLiteral("The group model tests, case P33")},
        {"TKQ-5958", "P34", QStringLiteral("The group model tests, case P34")},
        {"TKQ-5958", "P35", QStringLiteral("The group model tests, case P35")},
        {"TKQ-5958", "P36", QStringLiteral("The group model tests, case P36")},
        {"TKQ-5958", "P37", QStringLiteral("The group model tests, case P37")},
        {"TKQ-5958", "P38", QStringLiteral("The group model tests, case P38")},
        {"TKQ-5958", "P39", QStringLiteral("The group model tests, case P39")},
        {"TKQ-5958", "P40", QStringLiteral("The group model tests, case P40")},
        {"TKQ-5958", "P41", QStringLiteral("The group model tests, case P41")},
        {"TKQ-5958", "P42", QStringLiteral("The group model tests, case P42")},
        {"TKQ-5958", "P43", QStringLiteral("The group model tests, case P43")},
        {"TKQ-5958", "P44", QStringLiteral("The group model tests, case P44")},
        {"TKQ-5958", "P45", QStringLiteral("The group model tests, case P45")},
        {"TKQ-5958", "N13",
         QStringLiteral(
             "As a Service user with admin role, I can Not delete a group that has a model in it.")},
        {"TKQ-6146", "P01", QStringLiteral("")},
        {"TKQ-6146", "N01", QStringLiteral("")},
        {"TKQ-7498", "P01",
         QStringLiteral(
             "The user can save the preference information such as the last used account and group.")},
        {"TKQ-7498", "P02",
         QStringLiteral(
             "The user can get the preference information such as the last used account and group.")},
        {"TKQ-5961", "P01", QStringLiteral("The scenario accessibility tests, case P01")},
        {"TKQ-5961", "P02", QStringLiteral("The scenario accessibility tests, case P02")},
        {"TKQ-5961", "P03", QStringLiteral("The scenario accessibility tests, case P03")},
        {"TKQ-5961", "P04", QStringLiteral("The scenario accessibility tests, case P04")},
        {"TKQ-5961", "P05", QStringLiteral("SetScenarioAccessibility of kstr_UT_SCENARIO followed by \"/\"")},
        {"TKQ-5961", "P06", QStringLiteral("the same request as P05")},
        {"TKQ-5961", "P07", QStringLiteral("The scenario accessibility tests, case P07")},
        {"TKQ-5961", "P08", QStringLiteral("The scenario accessibility tests, case P08")},
        {"TKQ-5961", "P09", QStringLiteral("The scenario accessibility tests, case P09")},
        {"TKQ-5961", "P10", QStringLiteral("The scenario accessibility tests, case P10")},
        {"TKQ-5961", "N01", QStringLiteral("The scenario accessibility tests, case N01")},
        {"TKQ-5961", "N02", QStringLiteral("The scenario accessibility tests, case N02")},
        {"TKQ-5961", "N03", QStringLiteral("The scenario accessibility tests, case N03")},
        {"TKQ-5961", "N04", QStringLiteral("The scenario accessibility tests, case N04")},
        {"TKQ-5961", "N05",
         QStringLiteral("SetScenarioAccessibility of kstr_UT_SCENARIO_NONEXISTING followed by \"/\"")},
        {"TKQ-5961", "N06", QStringLiteral("The scenario accessibility tests, case N06")},
        {"TKQ-5959", "P01",
         QStringLiteral("ListGroupScenarios with no filter and the path \"scenario\" (the request path is "
                        "\"/api/account/\" followed by \"scenario\")")},
        {"TKQ-5959", "P02",
         QStringLiteral("AddGroupScenario of kstr_UT_SCENARIO_PACKAGE, logged as kstr_UT_SCENARIO, public, "
                        "with the group's own path")},
        {"TKQ-5959", "P03", QStringLiteral("The group scenario tests, case P03")},
        {"TKQ-5959", "P04",
         QStringLiteral("ListGroupScenarios with the filter kstr_UT_SCENARIO and no path; when that "
                        "succeeds, ListGroupScenarios with neither")},
        {"TKQ-5959", "P05", QStringLiteral("The group scenario tests, case P05")},
        {"TKQ-5959", "P06",
         QStringLiteral("GetScenarioResource of \"unittestscenario/unittestscenario.qmsz\"")},
        {"TKQ-5959", "P07", QStringLiteral("The group scenario tests, case P07")},
        {"TKQ-5959", "P08", QStringLiteral("The group scenario tests, case P08")},
        {"TKQ-5959", "P09", QStringLiteral("The group scenario tests, case P09")},
        {"TKQ-5959", "P10", QStringLiteral("The group scenario tests, case P10")},
        {"TKQ-5959", "P11", QStringLiteral("The group scenario tests, case P11")},
        {"TKQ-5959", "N01",
         QStringLiteral("AddGroupScenario of kstr_UT_SCENARIO_PACKAGE, logged as \"*/\\\", private, with the "
                        "path \"scenario/*/\\.zip\"")},
        {"TKQ-5959", "N02", QStringLiteral("The group scenario tests, case N02")},
        {"TKQ-5959", "N03", QStringLiteral("The group scenario tests, case N03")},
        {"TKQ-5959", "N04", QStringLiteral("The group scenario tests, case N04")},
        {"TKQ-5959", "N05", QStringLiteral("The group scenario tests, case N05")},
        {"TKQ-5959", "N06", QStringLiteral("The group scenario tests, case N06")},
        {"TKQ-5959", "N07", QStringLiteral("DeleteGroupScenario of kstr_UT_SCENARIO_NONEXISTING")},
        {"TKQ-5959", "N08", QStringLiteral("The group scenario tests, case N08")},
        {"TKQ-5959", "N09", QStringLiteral("The group scenario tests, case N09")},
        {"TKQ-5959", "N10",
         QStringLiteral("AddGroupScenario of kstr_UT_SCENARIO_PACKAGE, logged with the empty name, private, "
                        "with the path \"scenario/.zip\"")},
        {"TKQ-5959", "N11",
         QStringLiteral("AddGroupScenario of kstr_UT_SCENARIO_PACKAGE, logged with the long name, private, "
                        "with the path \"scenario/\" followed by the long name and \".zip\"")},
        {"TKQ-5959", "N12", QStringLiteral("The group scenario tests, case N12")},
        {"TKQ-5959", "N13", QStringLiteral("The group scenario tests, case N13")},
        {"TKQ-5959", "N14", QStringLiteral("The group scenario tests, case N14")},
        {"TKQ-5959", "N15", QStringLiteral("The group scenario tests, case N15")},
    };
    // The reference avoids copying each row. The order of the rows does not matter as long as each
    // key occurs once; if a key is repeated, the later row replaces the earlier one without a
    // message. The array is local and ends with this function, by which time the map holds its own
    // strings.
    for (const DescriptionRow& row : rows) {
        // The ids become QStrings here: QLatin1String only wraps the pointer, and the conversion
        // for the parameter builds the text. Storing through SetCaseDescription, and not straight
        // into the map, leaves the joining of the ids to GetCaseKey. The lookup uses the same
        // function, so stored keys and requested keys follow one format.
        SetCaseDescription(QLatin1String(row.setId), QLatin1String(row.caseId), row.description);
    }
}

// Joins the two ids to a key and returns the text stored under it. An unknown pair is not an error
// and gives the word "Undefined", which is what a log entry would then show; a caller that must
// know whether a case is listed can search the result of GetCaseDescriptionKeys. Several texts
// contain commas and double quotes, so code that writes them into a CSV row has to quote the
// field. The result is returned by value, and changing it leaves the table as it is.
QString ServiceTestSuite::GetCaseDescription(const QString& setId, const QString& caseId)
{
    // Uses value() and not operator[], which on this map would insert an empty entry for an
    // unknown key. Such an entry would show up in the list of keys, and one made before
    // InitializeCaseDescriptions has run would make that function skip its whole fill.
    return descriptionTable().value(ServiceUnitTest::GetCaseKey(setId, caseId), QStringLiteral("Undefined"));
}

// Lists the cases that have a text, as joined keys and not as pairs of ids. The set ids contain a
// hyphen themselves, so to get the two parts back a key has to be split at its last hyphen, not
// its first. The list is a snapshot: entries stored later do not appear in it.
QStringList ServiceTestSuite::GetCaseDescriptionKeys()
{
    // QMap keeps its keys in ascending order and QString compares them by character code, so the
    // list does not follow the order of the rows. Within a set the C steps come first, then N, P
    // and R. The two-digit numbers make this order agree with counting: C02 comes before C10,
    // while an unpadded C2 would come after it.
    return descriptionTable().keys();
}

// The one place that writes to the table; the fixture steps and the rows both pass through it. It
// is called without an object, so no suite has to exist yet. The ids are not checked against a
// list of known cases: a misspelt id makes a new entry, which appears among the keys, while the
// case that was meant keeps its former text or stays without one.
void ServiceTestSuite::SetCaseDescription(const QString& setId, const QString& caseId,
                                          const QString& description)
{
    // Inserting under an existing key replaces the value, so the last call wins and a case never
    // has two texts. The map holds its own QString, which shares its characters with the caller's
    // until one of them is changed; the caller may reuse or alter its string afterwards.
    descriptionTable().insert(ServiceUnitTest::GetCaseKey(setId, caseId), description);
}

} // namespace kvo
