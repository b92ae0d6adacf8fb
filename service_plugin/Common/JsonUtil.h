#pragma once
// Readers of the service's record lists and writers of request bodies. No state; any thread.
//
// Readers parse with JsonTree (JsonReader's rules) and take members with the variant's own conversions: a
// missing member gives "", 0, false or an invalid date; an element that is not an object gives a default
// record (still appended); a top level of the wrong kind gives an empty result. Only text that
// does not parse fails: ServiceException 0x701 with the reader's message, the result untouched.
// "Replaces the list" means it is emptied, then filled in the order of the reply.
//
// Writers come in two styles. Document writers build a kvo::Dom and write it compactly
// ({"a":1,"b":"x"}); hand-built writers use "\"key\": value" members joined by "," with no blank.
// Both escape texts as JSON requires. Writers never fail.

#include "service_plugin/ServicePluginExport.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <ostream>

namespace kvo {

class AccountGroupInfo;
class AccountInfo;
class AccountUserInfo;
class ClientInfo;
class Dom;
class EmailInfo;
class GroupScenarioInfo;
class GroupUserInfo;
class JsonTree;
class ModelHistoryInfo;
class ModelInfo;
class ModelProposalInfo;
class NotificationInfo;

class YMR_SERVICE_EXPORT JsonUtil
{
public:
    // Readers, of a text or of a reply already read into a tree.
    static void FromJson(const QString& text, QList<AccountInfo>& accounts);
    static void FromJson(const JsonTree& reply, QList<AccountInfo>& accounts);
    // Sorted by ModelName, case-insensitively, greatest first, when sortByName is set.
    static void FromJson(const QString& text, QList<ModelInfo>& models, bool sortByName);
    static void FromJson(const JsonTree& reply, QList<ModelInfo>& models, bool sortByName);
    // One object with the arrays "Groups" and "Models"; replaces both lists.
    static void FromJson(const QString& text, QList<AccountGroupInfo>& groups, QList<ModelInfo>& models);
    static void FromJson(const JsonTree& reply, QList<AccountGroupInfo>& groups, QList<ModelInfo>& models);
    static void FromJson(const QString& text, QList<AccountUserInfo>& users);
    static void FromJson(const JsonTree& reply, QList<AccountUserInfo>& users);
    static void FromJson(const QString& text, QList<GroupUserInfo>& users);
    static void FromJson(const JsonTree& reply, QList<GroupUserInfo>& users);
    // Entries [date, description, [authorId, authorName]]; of consecutive entries by one author
    // only the first is kept; malformed entries are skipped. Texts are percent-decoded.
    static void FromJson(const QString& text, QList<ModelHistoryInfo>& history);
    static void FromJson(const JsonTree& reply, QList<ModelHistoryInfo>& history);
    static void FromJson(const QString& text, QList<ModelProposalInfo>& proposals);
    static void FromJson(const JsonTree& reply, QList<ModelProposalInfo>& proposals);
    // Elements {"Scenario": {...}}.
    static void FromJson(const QString& text, QList<GroupScenarioInfo>& scenarios);
    static void FromJson(const JsonTree& reply, QList<GroupScenarioInfo>& scenarios);
    // Appends each element's text; the list is not emptied first.
    static void FromJson(const QString& text, QStringList& texts);
    static void FromJson(const JsonTree& reply, QStringList& texts);
    static void FromDict(const QMap<QString, QVariant>& dict, AccountInfo& account);
    static void FromDict(const QList<QVariant>& list, QList<AccountInfo>& accounts);
    static void FromDict(const QList<QVariant>& list, QList<ModelInfo>& models, bool sortByName);

    // Document writers and arrays of documents.
    static void ToJson(const ModelInfo& model, QString& text);
    static void ToJson(const ModelInfo& model, std::wostream& out);
    static void ToJson(const QList<ModelInfo>& models, QString& text);
    static void ToJson(const QList<ModelInfo>& models, std::wostream& out);
    static void ToJson(const QList<AccountUserInfo>& users, QString& text);
    // idsOnly: "GroupId" and "UserId" only; else the full form, whose invitation members are
    // left out together when GroupStatus is empty.
    static void ToJson(const QList<GroupUserInfo>& users, bool idsOnly, QString& text);
    // The model history query.
    static void ToJson(const QString& proposalName, const QDateTime& start, const QDateTime& end,
                       QString& text);
    static void ToJson(const QList<ModelProposalInfo>& proposals, QString& text);
    static void ToJson(const EmailInfo& email, QString& text);
    static void ToJson(const NotificationInfo& notification, QString& text);
    // The client-info header: nine text members, empty ones included. Holds the token secret.
    static void ToJson(const ClientInfo& info, std::wostream& out);
    static void ToJson(const ClientInfo& info, QString& text);

    // Hand-built writers.
    static void ToJson(const QStringList& texts, QString& text);
    static void ToJson(const QList<int>& numbers, QString& text);
    // "{" text members in ascending key order joined by "," "}".
    static void ToJson(const QMap<QString, QString>& map, std::wostream& out);
    static QString ToJsonText(const QMap<QString, QString>& map);
    // isString: a document {"key":"value"}; else "{\"key\": value}" with value taken as JSON.
    static QString MakeJsonObject(const QString& key, const QString& value, bool isString);
    static QString MakeJsonObject(const QString& key, bool value);
    static QString MakeJsonObject(const QString& key, int value);
    static QString MakeJsonObject(const QString& key, const QStringList& values);
    static void WriteKeyValue(const QString& key, bool value, std::wostream& out);
    static void WriteKeyValue(const QString& key, int value, std::wostream& out);
    static void WriteKeyValue(const QString& key, const QString& value, bool quoted, std::wostream& out);

    // A document written without layout.
    static QString ToText(const Dom& dom);

private:
    JsonUtil() = delete;
};

} // namespace kvo
