/*
 * Converts resource records between their fields and JSON text, one at a time or as an array.
 * Reading goes from the parser's variants through FromDict, which lets the base class take its own
 * fields first; writing goes through a Dom for each record, and the list form joins the finished
 * object texts. Dates travel as clock times without a zone, and reading marks them as UTC, so the
 * fields should hold UTC times if they are to survive a round trip.
 */
#include "service_plugin/Common/ModelResourceInfo.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/JsonReader.h"
#include "service_plugin/Utils/LogSources.h"

#include "YMR_Core/Dom.h"

#include <QCoreApplication>
#include <QStringList>

namespace kvo {

namespace {

// Puts a space between date and time. An invalid date becomes empty text, so its key is still
// written.
std::wstring serviceDate(const QDateTime& value)
{
    return ServiceUtil::QDateTimeToIso8061(value, QStringLiteral(" ")).toStdWString();
}

} // namespace

ModelResourceInfo::ModelResourceInfo(int modelId, const QString& resourceName,
                                     const QDateTime& resourceModificationDate, const QDateTime& creationDate,
                                     const QDateTime& modificationDate, const QString& modificationUser)
    : ResourceInfo(creationDate, modificationDate, modificationUser), m_modelId(modelId),
      m_resourceName(resourceName), m_resourceModificationDate(resourceModificationDate)
{
}

ModelResourceInfo::ModelResourceInfo(const ModelResourceInfo& other) = default;
ModelResourceInfo& ModelResourceInfo::operator=(const ModelResourceInfo& other) = default;
ModelResourceInfo::~ModelResourceInfo() = default;

bool ModelResourceInfo::operator==(const ModelResourceInfo& other) const
{
    return m_modelId == other.m_modelId && m_resourceName == other.m_resourceName;
}

bool ModelResourceInfo::operator<(const ModelResourceInfo& other) const
{
    // The name decides only within one model: (1, "b") comes before (2, "a"). Both operators use
    // the same two fields, so records of which neither is less are also equal.
    if (m_modelId != other.m_modelId) {
        return m_modelId < other.m_modelId;
    }
    return m_resourceName < other.m_resourceName;
}

void ModelResourceInfo::FromDict(const QMap<QString, QVariant>& dict)
{
    // The base version is not virtual and is hidden by this one, so it has to be called by name or
    // the creation and modification fields would keep their old values.
    ResourceInfo::FromDict(dict);
    // A missing key gives an invalid variant, which converts to 0 here and to an empty name or an
    // invalid date below.
    m_modelId = dict.value(QStringLiteral("ModelId")).toInt();
    m_resourceName = dict.value(QStringLiteral("ResourceName")).toString();
    m_resourceModificationDate = ToUtcDateTime(dict.value(QStringLiteral("ResourceModificationDate")));
}

QString ModelResourceInfo::ToJson() const
{
    Dom dom(Dom::Object);
    dom[L"ModelId"] = m_modelId;
    dom[L"ResourceName"] = m_resourceName.toStdWString();
    dom[L"ResourceModificationDate"] = serviceDate(m_resourceModificationDate);
    dom[L"CreationDate"] = serviceDate(GetCreationDate());
    dom[L"ModificationDate"] = serviceDate(GetModificationDate());
    dom[L"ModificationUser"] = GetModificationUser().toStdWString();
    return JsonUtil::ToText(dom);
}

void ModelResourceInfo::FromJson(const QString& text, QList<ModelResourceInfo>& resources)
{
    bool ok = true;
    const QVariant result = JsonReader::Parse(text, ok);
    // Tested before the list is cleared, so the caller keeps the old records when the exception
    // leaves.
    if (!ok) {
        throw ServiceException(logsrc::ModelResourceInfo, __LINE__, SEC_JSON_PARSE,
                               QCoreApplication::translate("kvo::ModelResourceInfo",
                                                           "Failed to parse the list of model resource "
                                                           "information.")
                                   .toStdWString());
    }
    resources.clear();
    // Valid JSON that holds an object instead of an array converts to an empty list, so the result
    // is empty without an error. An element that is not an object gives an empty map and so a
    // record with model id 0.
    for (const QVariant& element : result.toList()) {
        ModelResourceInfo resource;
        resource.FromDict(element.toMap());
        resources.append(resource);
    }
}

void ModelResourceInfo::ToJson(const QList<ModelResourceInfo>& resources, QString& text)
{
    QStringList objects;
    for (const ModelResourceInfo& resource : resources) {
        objects.append(resource.ToJson());
    }
    // An empty list joins to nothing and gives "[]".
    text = QLatin1Char('[') + objects.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace kvo
