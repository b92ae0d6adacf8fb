/*
 * Converts between the service's JSON and the plugin's record classes, in both directions. Each
 * reader that takes text parses it into a JsonTree and hands that to its tree overload, which
 * checks the root through parsedRoot before it touches the caller's list and then builds one
 * record per element. Model lists are read straight from tree nodes, while the other lists go
 * through QVariant maps; both routes share the templated field readers. Writers either fill a Dom
 * and serialize it with ToText or the stream writer, or join text pieces made by JsonText. Nothing
 * is kept between calls, so no order of calls is needed.
 */
#include "service_plugin/Common/JsonUtil.h"

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/AccountInfo.h"
#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Common/ClientInfo.h"
#include "service_plugin/Common/EmailInfo.h"
#include "service_plugin/Common/GroupScenarioInfo.h"
#include "service_plugin/Common/GroupUserInfo.h"
#include "service_plugin/Common/ModelHistoryInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Common/ModelProposalInfo.h"
#include "service_plugin/Common/NotificationInfo.h"
#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/JsonText.h"
#include "service_plugin/Utils/JsonTree.h"
#include "service_plugin/Utils/LogSources.h"

#include "YMR_Core/Dom.h"
#include "YMR_Core/DomWriterJson.h"

#include <QCoreApplication>

#include <algorithm>
#include <sstream>

namespace kvo {

namespace {

// Handed to both date conversions, in serviceDate and serviceDateText, so that dates are read and
// written with the same argument; change it for both directions or for neither.
const QString kBlank = QStringLiteral(" ");

// The root of a parsed reply, or the reader's 0x701 failure; the caller's lists are not touched
// before this.
JsonNode parsedRoot(const JsonTree& reply, const char* message)
{
    // The check comes before any list is cleared, which is what leaves the caller's data intact on
    // a bad reply. The message is looked up at run time in the "kvo::JsonUtil" translation
    // context; Qt falls back to the given English text when there is no translation.
    if (!reply.Ok()) {
        throw ServiceException(logsrc::JsonUtil, __LINE__, SEC_JSON_PARSE,
                               QCoreApplication::translate("kvo::JsonUtil", message).toStdWString());
    }
    return reply.Root();
}

// A record's members as variants, taken from a variant map or straight from a reply's tree with
// the same results.
struct MapMembers
{
    // A reference, not a copy, so the map must outlive this object. Both uses build it inside the
    // call expression that consumes it, which keeps even a temporary map alive long enough.
    const QVariantMap& map;

    // A missing key gives an invalid QVariant, whose conversions then yield "", 0, false or an
    // invalid date; that is why the field readers need no presence checks.
    QVariant Get(const char* key) const { return map.value(QLatin1String(key)); }
    // Each element of the list member that is a list of at least two: f(first, second).
    template <typename F> void ForEachPair(const char* key, F f) const
    {
        for (const QVariant& element : Get(key).toList()) {
            const QVariantList pair = element.toList();
            if (pair.size() >= 2) {
                f(pair.at(0), pair.at(1));
            }
        }
    }
};

// The tree counterpart of MapMembers. Get and ForEachPair must keep the same names and signatures
// in both, because readModel and readResourceStamp are templates that accept either one.
struct NodeMembers
{
    JsonNode node;

    // Only the member asked for is turned into a variant, so reading a long model list does not
    // first build a variant copy of the whole reply.
    QVariant Get(const char* key) const { return node.Member(QLatin1String(key)).ToVariant(); }
    template <typename F> void ForEachPair(const char* key, F f) const
    {
        const JsonNode list = node.Member(QLatin1String(key));
        // The array test sits in the loop condition, so a member of another kind gives no
        // iterations. Elements past the second in a pair are ignored, as in MapMembers.
        for (int i = 0; list.IsArray() && i < list.Size(); ++i) {
            const JsonNode pair = list.At(i);
            if (pair.IsArray() && pair.Size() >= 2) {
                f(pair.At(0).ToVariant(), pair.At(1).ToVariant());
            }
        }
    }
};

std::wstring w(const QString& text)
{
    return text.toStdWString();
}

// For a missing key the result is an empty string, so a caller cannot tell an absent member from
// an empty one.
QString str(const QVariantMap& map, const char* key)
{
    return map.value(QLatin1String(key)).toString();
}

// The creation and modification stamps every record but the account keeps in its base.
template <typename Members> void readResourceStamp(ResourceInfo& record, const Members& m)
{
    record.SetCreationDate(ResourceInfo::ToUtcDateTime(m.Get("CreationDate")));
    record.SetModificationDate(ResourceInfo::ToUtcDateTime(m.Get("ModificationDate")));
    record.SetModificationUser(m.Get("ModificationUser").toString());
}

// Lets the readers that hold a plain variant map use the template above. Overload resolution
// prefers this non-template for a QVariantMap, and the wrapped call inside goes to the template,
// so there is no recursion.
void readResourceStamp(ResourceInfo& record, const QVariantMap& m)
{
    readResourceStamp(record, MapMembers{m});
}

// Used for history, proposal and scenario dates, which go through ServiceUtil; the resource stamps
// use ResourceInfo::ToUtcDateTime instead.
QDateTime serviceDate(const QVariant& value)
{
    return ServiceUtil::Iso8061ToQDateTime(value.toString().toStdWString(), kBlank);
}

std::wstring serviceDateText(const QDateTime& value)
{
    return w(ServiceUtil::QDateTimeToIso8061(value, kBlank));
}

// The one place where model fields are read, for variant maps and tree nodes alike, so a field
// added here reaches both FromDict and FromJson.
template <typename Members> ModelInfo readModel(const Members& m)
{
    ModelInfo model;
    model.SetGroupId(m.Get("GroupId").toInt());
    model.SetGroupName(m.Get("GroupName").toString());
    model.SetModelId(m.Get("ModelId").toInt());
    model.SetModelName(m.Get("ModelName").toString());
    model.SetModelDescription(m.Get("ModelDescription").toString());
    // The disk figures are read as 64-bit numbers because a byte count above 2147483647 would not
    // fit the int used for the ids.
    model.SetAccountDiskLimit(m.Get("AccountDiskLimit").toLongLong());
    model.SetAccountDiskUsage(m.Get("AccountDiskUsage").toLongLong());
    model.SetModelDiskUsage(m.Get("ModelDiskUsage").toLongLong());
    model.SetModelUrlPath(m.Get("ModelUrlPath").toString());
    model.SetRasterUrlRoot(m.Get("RasterUrlRoot").toString());
    model.SetRasterUrlPath(m.Get("RasterUrlPath").toString());
    readResourceStamp(model, m);
    // A pair is [name, text]; anything shorter is skipped.
    QMap<QString, QString> proposals;
    // Inserting under an existing name replaces its text, so the last pair wins:
    // [["a","x"],["a","y"]] leaves only a = y. The map also orders the proposals by name, not by
    // their place in the reply.
    m.ForEachPair("Proposals", [&proposals](const QVariant& name, const QVariant& text) {
        proposals.insert(name.toString(), text.toString());
    });
    model.SetProposals(proposals);
    return model;
}

// Without sortByName the order of the reply stays. std::sort is not stable, so models that compare
// equal may end up in any order among themselves.
void sortModels(QList<ModelInfo>& models, bool sortByName)
{
    if (sortByName) {
        std::sort(models.begin(), models.end(), &ModelInfo::NameGreaterThan);
    }
}

// The models of a list; an element that is not an object gives a default model.
void readModels(const JsonNode& list, QList<ModelInfo>& models, bool sortByName)
{
    // Cleared before the kind of the node is tested, so a list that is not an array leaves the
    // result empty rather than holding old models.
    models.clear();
    for (int i = 0; list.IsArray() && i < list.Size(); ++i) {
        models.append(readModel(NodeMembers{list.At(i)}));
    }
    sortModels(models, sortByName);
}

// AdminFlag is kept here as the number received; it is reduced to 0 or 1 only when the user is
// written by ToJson.
AccountUserInfo readAccountUser(const QVariantMap& m)
{
    AccountUserInfo user;
    user.SetUserId(m.value(QStringLiteral("UserId")).toInt());
    user.SetUserEmail(str(m, "UserEmail"));
    user.SetHelixidId(str(m, "HelixidId"));
    user.SetAdminFlag(m.value(QStringLiteral("AdminFlag")).toInt());
    readResourceStamp(user, m);
    return user;
}

// Reads more than the writer sends back: GroupName, AdminFlag and the resource stamp have no
// member in the ToJson form of a group user.
GroupUserInfo readGroupUser(const QVariantMap& m)
{
    GroupUserInfo user;
    user.SetGroupId(m.value(QStringLiteral("GroupId")).toInt());
    user.SetUserId(m.value(QStringLiteral("UserId")).toInt());
    user.SetGroupUserRole(str(m, "GroupUserRole"));
    user.SetGroupStatus(str(m, "GroupStatus"));
    user.SetGroupInvitation(str(m, "GroupInvitation"));
    user.SetFernwaveInvitationUrl(str(m, "FernwaveInvitationUrl"));
    user.SetUserEmail(str(m, "UserEmail"));
    readResourceStamp(user, m);
    user.SetGroupName(str(m, "GroupName"));
    user.SetAdminFlag(m.value(QStringLiteral("AdminFlag")).toInt());
    return user;
}

GroupScenarioInfo readScenario(const QVariantMap& element)
{
    // The fields lie one level down, under "Scenario". If that member is missing or is not an
    // object, the map is empty and the scenario gets empty texts, zeros and no box from the reply.
    const QVariantMap s = element.value(QStringLiteral("Scenario")).toMap();
    GroupScenarioInfo scenario;
    scenario.SetName(str(s, "Name"));
    scenario.SetDescription(str(s, "Description"));
    scenario.SetSize(s.value(QStringLiteral("Size")).toInt());
    scenario.SetFiles(s.value(QStringLiteral("Files")).toInt());
    scenario.SetPublic(s.value(QStringLiteral("Public")).toBool());
    const QVariantList box =
        s.value(QStringLiteral("RegionGeometry")).toMap().value(QStringLiteral("BBox")).toList();
    // Only a box of exactly four numbers is taken; with another length the scenario keeps the box
    // it was constructed with. The order is both minimums, then both maximums: [1,2,5,8] gives min
    // (1,2) and max (5,8). The values are not compared, so min is not checked to be below max.
    if (box.size() == 4) {
        GroupScenarioInfo::Box bbox;
        bbox.min[0] = box.at(0).toDouble();
        bbox.min[1] = box.at(1).toDouble();
        bbox.max[0] = box.at(2).toDouble();
        bbox.max[1] = box.at(3).toDouble();
        scenario.SetBBox(bbox);
    }
    scenario.SetDiskUsage(s.value(QStringLiteral("DiskUsage")).toLongLong());
    scenario.SetAccountId(str(s, "AccountId"));
    scenario.SetGroupId(s.value(QStringLiteral("GroupId")).toInt());
    scenario.SetHomeThumbnail(str(s, "HomeThumbnail"));
    scenario.SetCreationDate(serviceDate(s.value(QStringLiteral("CreationDate"))));
    // The modification date comes from the nested "Revision" object, unlike the creation date and
    // the author, which are direct members of the scenario.
    scenario.SetModificationDate(
        serviceDate(s.value(QStringLiteral("Revision")).toMap().value(QStringLiteral("ModificationDate"))));
    scenario.SetModificationAuthor(str(s, "ModificationAuthor"));
    return scenario;
}

// Shared by the four model writers, so a single model and a list have the same members. It is a
// subset of what readModel takes: disk limits, URL parts, proposals and stamps are not written.
Dom modelDom(const ModelInfo& model)
{
    Dom dom(Dom::Object);
    dom[L"ModelId"] = model.GetModelId();
    dom[L"ModelName"] = w(model.GetModelName());
    dom[L"ModelDescription"] = w(model.GetModelDescription());
    dom[L"ModelDiskUsage"] = model.GetModelDiskUsage();
    dom[L"GroupId"] = model.GetGroupId();
    return dom;
}

QString array(const QStringList& elements)
{
    return QLatin1Char('[') + elements.join(QLatin1Char(',')) + QLatin1Char(']');
}

template <typename T, typename F> QString domArray(const QList<T>& items, F toDom)
{
    QStringList elements;
    for (const T& item : items) {
        elements.append(JsonUtil::ToText(toDom(item)));
    }
    return array(elements);
}

void writeTo(std::wostream& out, const QString& text)
{
    out << text.toStdWString();
}

} // namespace

// ---- Readers ----

void JsonUtil::FromJson(const QString& text, QList<AccountInfo>& accounts)
{
    // The temporary tree lives until the inner call returns, so nodes taken from it can be used
    // throughout that call. The other text overloads rely on the same lifetime.
    FromJson(JsonTree::Parse(text), accounts);
}

void JsonUtil::FromJson(const QString& text, QList<ModelInfo>& models, bool sortByName)
{
    FromJson(JsonTree::Parse(text), models, sortByName);
}

void JsonUtil::FromJson(const QString& text, QList<AccountGroupInfo>& groups, QList<ModelInfo>& models)
{
    FromJson(JsonTree::Parse(text), groups, models);
}

void JsonUtil::FromJson(const QString& text, QList<AccountUserInfo>& users)
{
    FromJson(JsonTree::Parse(text), users);
}

void JsonUtil::FromJson(const QString& text, QList<GroupUserInfo>& users)
{
    FromJson(JsonTree::Parse(text), users);
}

void JsonUtil::FromJson(const QString& text, QList<ModelHistoryInfo>& history)
{
    FromJson(JsonTree::Parse(text), history);
}

void JsonUtil::FromJson(const QString& text, QList<ModelProposalInfo>& proposals)
{
    FromJson(JsonTree::Parse(text), proposals);
}

void JsonUtil::FromJson(const QString& text, QList<GroupScenarioInfo>& scenarios)
{
    FromJson(JsonTree::Parse(text), scenarios);
}

void JsonUtil::FromJson(const QString& text, QStringList& texts)
{
    FromJson(JsonTree::Parse(text), texts);
}

void JsonUtil::FromJson(const JsonTree& reply, QList<AccountInfo>& accounts)
{
    const QVariant result = parsedRoot(reply, "Failed to parse account information list.").ToVariant();
    // FromDict empties the list itself, so clearing happens only after parsedRoot has accepted the
    // reply.
    FromDict(result.toList(), accounts);
}

void JsonUtil::FromJson(const JsonTree& reply, QList<ModelInfo>& models, bool sortByName)
{
    readModels(parsedRoot(reply, "Failed to parse account model information list."), models, sortByName);
}

void JsonUtil::FromJson(const JsonTree& reply, QList<AccountGroupInfo>& groups, QList<ModelInfo>& models)
{
    // Both lists depend on this single check: if it throws, neither has been changed. Once it
    // passes, both are replaced, even when "Groups" or "Models" is missing and the matching list
    // ends up empty.
    const JsonNode result = parsedRoot(reply, "Failed to parse account model information list.");
    groups.clear();
    for (const QVariant& element : result.Member(QLatin1String("Groups")).ToVariant().toList()) {
        AccountGroupInfo group;
        group.FromDict(element.toMap());
        groups.append(group);
    }
    // The false keeps the models in the order of the reply; this overload offers no sorting.
    readModels(result.Member(QLatin1String("Models")), models, false);
}

void JsonUtil::FromJson(const JsonTree& reply, QList<AccountUserInfo>& users)
{
    const QVariant result = parsedRoot(reply, "Failed to parse account user information list.").ToVariant();
    users.clear();
    for (const QVariant& element : result.toList()) {
        users.append(readAccountUser(element.toMap()));
    }
}

void JsonUtil::FromJson(const JsonTree& reply, QList<GroupUserInfo>& users)
{
    const QVariant result = parsedRoot(reply, "Failed to parse group user information list.").ToVariant();
    users.clear();
    for (const QVariant& element : result.toList()) {
        users.append(readGroupUser(element.toMap()));
    }
}

void JsonUtil::FromJson(const JsonTree& reply, QList<ModelHistoryInfo>& history)
{
    const QVariant result = parsedRoot(reply, "Failed to parse model history.").ToVariant();
    history.clear();
    // One entry per commit: an entry repeated as a whole is listed once, while one author's
    // consecutive commits all stay.
    QVariantList previous;
    for (const QVariant& element : result.toList()) {
        const QVariantList entry = element.toList();
        // An entry needs exactly three parts and its author exactly two. A skipped entry does not
        // update previous, so an identical pair with a malformed entry between them still counts
        // as a repeat.
        if (entry.size() != 3) {
            continue;
        }
        const QVariantList author = entry.at(2).toList();
        if (author.size() != 2) {
            continue;
        }
        // The whole entry is compared: date, description, author id and name. For entries A, A, B,
        // A the result is A, B, A, since only a direct repeat is dropped. The first valid entry
        // always differs from the empty starting value.
        if (entry != previous) {
            // The raw texts are percent-decoded only here, after the comparison, so "a%20b"
            // becomes "a b" in the record. The author's id, at index 0, takes part in the
            // comparison but is not stored.
            history.append(ModelHistoryInfo(ServiceUtil::FromPercentEncoding(author.at(1)),
                                            ServiceUtil::FromPercentEncoding(entry.at(1)),
                                            serviceDate(entry.at(0))));
        }
        previous = entry;
    }
}

void JsonUtil::FromJson(const JsonTree& reply, QList<ModelProposalInfo>& proposals)
{
    const QVariant result = parsedRoot(reply, "Failed to parse model proposal information list.").ToVariant();
    proposals.clear();
    for (const QVariant& element : result.toList()) {
        // An element that is not an object converts to an empty map, so it still adds a proposal,
        // with empty texts, and the result has as many items as the reply's list.
        const QVariantMap m = element.toMap();
        proposals.append(ModelProposalInfo(str(m, "ProposalName"), str(m, "Sha1"),
                                           serviceDate(m.value(QStringLiteral("ModificationDate")))));
    }
}

void JsonUtil::FromJson(const JsonTree& reply, QList<GroupScenarioInfo>& scenarios)
{
    const QVariant result = parsedRoot(reply, "Failed to parse group scenario information list.").ToVariant();
    scenarios.clear();
    for (const QVariant& element : result.toList()) {
        scenarios.append(readScenario(element.toMap()));
    }
}

void JsonUtil::FromJson(const JsonTree& reply, QStringList& texts)
{
    const QVariant result = parsedRoot(reply, "Failed to parse string list.").ToVariant();
    // Entries are added behind whatever the caller already holds, so reading two replies into one
    // list collects both. Clear the list beforehand if only the latest reply is wanted.
    for (const QVariant& element : result.toList()) {
        texts.append(element.toString());
    }
}

void JsonUtil::FromDict(const QMap<QString, QVariant>& m, AccountInfo& account)
{
    // Each field below is assigned whether or not its key is present, so filling an account that
    // already has data overwrites the missing ones with empty values instead of keeping the old
    // ones.
    account.SetServiceHost(str(m, "ServiceHost"));
    account.SetAccountId(str(m, "AccountId"));
    account.SetAccountName(str(m, "AccountName"));
    account.SetAccountDescription(str(m, "AccountDescription"));
    account.SetUserId(m.value(QStringLiteral("UserId")).toInt());
    account.SetContractId(str(m, "ContractId"));
    account.SetContactEmail(str(m, "ContactEmail"));
    account.SetAccountDiskLimit(m.value(QStringLiteral("AccountDiskLimit")).toLongLong());
    account.SetAccountDiskUsage(m.value(QStringLiteral("AccountDiskUsage")).toLongLong());
    // Account dates stay local or UTC as the conversion made them; the other records mark theirs UTC.
    account.SetCreationDate(m.value(QStringLiteral("CreationDate")).toDateTime());
    account.SetModificationDate(m.value(QStringLiteral("ModificationDate")).toDateTime());
    account.SetModificationUser(str(m, "ModificationUser"));
}

void JsonUtil::FromDict(const QList<QVariant>& list, QList<AccountInfo>& accounts)
{
    accounts.clear();
    for (const QVariant& element : list) {
        // A fresh account for each element, so no value can carry over from the one before.
        AccountInfo account;
        FromDict(element.toMap(), account);
        accounts.append(account);
    }
}

void JsonUtil::FromDict(const QList<QVariant>& list, QList<ModelInfo>& models, bool sortByName)
{
    models.clear();
    for (const QVariant& element : list) {
        // Wrapping the map in MapMembers sends it through the same readModel as a tree reply, so
        // both sources give equal records.
        models.append(readModel(MapMembers{element.toMap()}));
    }
    sortModels(models, sortByName);
}

// ---- Document writers ----

QString JsonUtil::ToText(const Dom& dom)
{
    // The writer puts out wide characters, so the text is collected in a wide stream and converted
    // to QString once at the end.
    std::wostringstream out;
    DomWriterJson::ToStream(dom, out, std::wstring(), std::wstring());
    return QString::fromStdWString(out.str());
}

void JsonUtil::ToJson(const ModelInfo& model, QString& text)
{
    text = ToText(modelDom(model));
}

void JsonUtil::ToJson(const ModelInfo& model, std::wostream& out)
{
    // Writes straight to the stream without an intermediate QString; the text overload holds the
    // same document because both start from modelDom.
    DomWriterJson::ToStream(modelDom(model), out, std::wstring(), std::wstring());
}

void JsonUtil::ToJson(const QList<ModelInfo>& models, QString& text)
{
    text = domArray(models, modelDom);
}

void JsonUtil::ToJson(const QList<ModelInfo>& models, std::wostream& out)
{
    // The complete array is built in memory first and then written in one go, unlike the
    // single-model overload.
    writeTo(out, domArray(models, modelDom));
}

void JsonUtil::ToJson(const QList<AccountUserInfo>& users, QString& text)
{
    text = domArray(users, [](const AccountUserInfo& user) {
        Dom dom(Dom::Object);
        dom[L"UserId"] = user.GetUserId();
        dom[L"UserEmail"] = w(user.GetUserEmail());
        dom[L"HelixidId"] = w(user.GetHelixidId());
        // Any non-zero flag is sent as 1, so a stored 2 goes out as 1 and does not survive a round
        // trip.
        dom[L"AdminFlag"] = user.GetAdminFlag() != 0 ? 1 : 0;
        return dom;
    });
}

void JsonUtil::ToJson(const QList<GroupUserInfo>& users, bool idsOnly, QString& text)
{
    text = domArray(users, [idsOnly](const GroupUserInfo& user) {
        Dom dom(Dom::Object);
        dom[L"GroupId"] = user.GetGroupId();
        dom[L"UserId"] = user.GetUserId();
        // The early return leaves only the two ids. Both returns give a Dom, which the lambda
        // needs for its return type to be deduced.
        if (idsOnly) {
            return dom;
        }
        dom[L"GroupUserRole"] = w(user.GetGroupUserRole());
        // The status alone decides for all three members: with an empty status an invitation or
        // URL that is set is still left out, and with a status present they are written even when
        // empty.
        if (!user.GetGroupStatus().isEmpty()) {
            dom[L"GroupStatus"] = w(user.GetGroupStatus());
            dom[L"GroupInvitation"] = w(user.GetGroupInvitation());
            dom[L"FernwaveInvitationUrl"] = w(user.GetFernwaveInvitationUrl());
        }
        dom[L"UserEmail"] = w(user.GetUserEmail());
        return dom;
    });
}

void JsonUtil::ToJson(const QString& proposalName, const QDateTime& start, const QDateTime& end,
                      QString& text)
{
    Dom dom(Dom::Object);
    dom[L"ProposalName"] = w(proposalName);
    // Both dates are written as text through serviceDateText, the inverse direction of the
    // serviceDate used by the readers. The order of start and end is not checked.
    dom[L"StartDate"] = serviceDateText(start);
    dom[L"EndDate"] = serviceDateText(end);
    text = ToText(dom);
}

void JsonUtil::ToJson(const QList<ModelProposalInfo>& proposals, QString& text)
{
    text = domArray(proposals, [](const ModelProposalInfo& proposal) {
        Dom dom(Dom::Object);
        dom[L"ProposalName"] = w(proposal.GetProposalName());
        dom[L"Sha1"] = w(proposal.GetSha1());
        dom[L"ModificationDate"] = serviceDateText(proposal.GetModificationDate());
        return dom;
    });
}

void JsonUtil::ToJson(const EmailInfo& email, QString& text)
{
    Dom dom(Dom::Object);
    dom[L"Sender"] = w(email.GetSender());
    dom[L"Recipient"] = w(email.GetRecipient());
    dom[L"Subject"] = w(email.GetSubject());
    dom[L"Message"] = w(email.GetMessage());
    dom[L"AttachmentName"] = w(email.GetAttachmentName());
    dom[L"AttachmentContent"] = w(email.GetAttachmentContent());
    text = ToText(dom);
}

void JsonUtil::ToJson(const NotificationInfo& notification, QString& text)
{
    Dom dom(Dom::Object);
    dom[L"Message"] = w(notification.GetMessage());
    dom[L"GroupId"] = notification.GetGroupId();
    text = ToText(dom);
}

void JsonUtil::ToJson(const ClientInfo& info, std::wostream& out)
{
    Dom dom(Dom::Object);
    // Each member is written unconditionally, so the receiver can count on the same set of keys
    // whatever is filled in. The output contains the token key and secret as readable text, so
    // keep it out of logs.
    dom[L"Locale"] = w(info.GetLocale());
    dom[L"TokenKey"] = w(info.GetTokenKey());
    dom[L"TokenSecret"] = w(info.GetTokenSecret());
    dom[L"AccountId"] = w(info.GetAccountId());
    dom[L"UserEmail"] = w(info.GetUserEmail());
    dom[L"HelixidId"] = w(info.GetHelixidId());
    dom[L"QuorvaneId"] = w(info.GetQuorvaneId());
    dom[L"OpName"] = w(info.GetOpName());
    dom[L"OpVersion"] = w(info.GetOpVersion());
    DomWriterJson::ToStream(dom, out, std::wstring(), std::wstring());
}

void JsonUtil::ToJson(const ClientInfo& info, QString& text)
{
    std::wostringstream out;
    // Going through the stream overload keeps the member list in one place; a member added there
    // appears in both forms.
    ToJson(info, out);
    text = QString::fromStdWString(out.str());
}

// ---- Hand-built writers ----

void JsonUtil::ToJson(const QStringList& texts, QString& text)
{
    QStringList elements;
    for (const QString& item : texts) {
        // Quote supplies the quotation marks and the escaping, so the texts are joined as they
        // come back: a and b become ["a","b"].
        elements.append(JsonText::Quote(item));
    }
    text = array(elements);
}

void JsonUtil::ToJson(const QList<int>& numbers, QString& text)
{
    QStringList elements;
    for (int number : numbers) {
        // QString::number uses plain digits without grouping in any locale, so 1000 stays 1000 and
        // cannot bring in an extra comma that would split the element.
        elements.append(QString::number(number));
    }
    text = array(elements);
}

QString JsonUtil::ToJsonText(const QMap<QString, QString>& map)
{
    QStringList members;
    // QMap iterates in ascending key order, so equal maps give identical text however they were
    // filled: inserting b = 2, then a = 1 gives {"a": "1","b": "2"}.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        members.append(JsonText::TextMember(it.key(), it.value()));
    }
    return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
}

void JsonUtil::ToJson(const QMap<QString, QString>& map, std::wostream& out)
{
    writeTo(out, ToJsonText(map));
}

QString JsonUtil::MakeJsonObject(const QString& key, const QString& value, bool isString)
{
    // Here the value goes in as it stands, so the caller must pass valid JSON, such as a number,
    // an array or an already quoted text. With isString set, the Dom quotes and escapes it
    // instead.
    if (!isString) {
        return JsonText::RawObject(key, value);
    }
    Dom dom(Dom::Object);
    dom[w(key)] = w(value);
    return ToText(dom);
}

// A string literal as the second argument would select this overload, because a pointer converts
// to bool before it converts to QString. Use the three-argument form for texts.
QString JsonUtil::MakeJsonObject(const QString& key, bool value)
{
    Dom dom(Dom::Object);
    dom[w(key)] = value;
    return ToText(dom);
}

QString JsonUtil::MakeJsonObject(const QString& key, int value)
{
    Dom dom(Dom::Object);
    dom[w(key)] = value;
    return ToText(dom);
}

QString JsonUtil::MakeJsonObject(const QString& key, const QStringList& values)
{
    QString list;
    ToJson(values, list);
    // The list is already JSON at this point, so isString must be false; true would turn the whole
    // array into one quoted string. For key k and values a, b the result is {"k": ["a","b"]}.
    return MakeJsonObject(key, list, false);
}

// Like its overloads below, this writes one member and nothing around it; the caller puts out the
// braces and the commas between members.
void JsonUtil::WriteKeyValue(const QString& key, bool value, std::wostream& out)
{
    writeTo(out, JsonText::RawMember(key, value ? QStringLiteral("true") : QStringLiteral("false")));
}

void JsonUtil::WriteKeyValue(const QString& key, int value, std::wostream& out)
{
    writeTo(out, JsonText::RawMember(key, QString::number(value)));
}

void JsonUtil::WriteKeyValue(const QString& key, const QString& value, bool quoted, std::wostream& out)
{
    // With quoted false the value is copied unescaped and must be valid JSON by itself; an empty
    // one would leave the member without a value.
    writeTo(out, quoted ? JsonText::TextMember(key, value) : JsonText::RawMember(key, value));
}

} // namespace kvo
