#pragma once
// One row per data source (import record): its GUID, provider, connection, target class,
// placement and the kind's configuration text.
//
// Connection strings are stored without their password: setConnectionString keeps the user but
// replaces a password by CONNECTION_PASSWORD_SENTINEL, also one in the user information of a URL
// ("http://ann:s3cret@host" is stored as "http://ann:*withheld*@host"). The caller keeps the real
// credentials (extractConnectionCredentials gives them).

#include "YMR_Data/DatabaseObject.h"

#include <string>

namespace kvo {

class DataSource : public DatabaseObject
{
public:
    explicit DataSource(Database* db);

    static const wchar_t* ClassName();
    // Stored where a password was withheld.
    static const wchar_t* const CONNECTION_PASSWORD_SENTINEL;

    static const wchar_t* _DataProviderGUID();
    static const wchar_t* _DateOfImport();
    static const wchar_t* _Name();
    static const wchar_t* _ConnectionString();
    static const wchar_t* _TargetClassName();
    static const wchar_t* _SourceCS();
    static const wchar_t* _PosCS();
    static const wchar_t* _AnchorType();
    static const wchar_t* _RenderPriority();
    static const wchar_t* _Visibility();
    static const wchar_t* _Link();
    static const wchar_t* _ToolTip();
    static const wchar_t* _ToolTipProximityDistance();
    static const wchar_t* _Config();

    // Splits the credentials off a connection string ("...;Username=u;Password=p;..."; keys
    // compared ignoring case: User, Username, UserId, User Id, UID; Password, PWD), or, when it
    // has no such item, off the user information of the first URL among its values. Each flag
    // tells whether the string holds that part; the texts receive the values.
    static void extractConnectionCredentials(const std::wstring& connection, bool& hasUser,
                                             std::wstring& user, bool& hasPassword, std::wstring& password);
    // The connection string with other credentials: a null text leaves that part as it is, an
    // empty text removes it, any other text replaces it (or is added as "Username" or
    // "Password"). Credentials that live in the user information of URLs are changed there.
    static std::wstring replaceConnectionCredentials(const std::wstring& connection, const wchar_t* user,
                                                     const wchar_t* password);

    void setGUID(const wchar_t* guid) { setText(_GUID(), guid); }
    std::wstring getGUID() const { return getText(_GUID()); }
    void setDataProviderGUID(const wchar_t* guid) { setText(_DataProviderGUID(), guid); }
    bool isDataProviderGUIDNull() const { return isNull(_DataProviderGUID()); }
    std::wstring getDataProviderGUID() const { return getText(_DataProviderGUID()); }
    void setDateOfImport(const wchar_t* date) { setText(_DateOfImport(), date); }
    std::wstring getDateOfImport() const { return getText(_DateOfImport()); }
    void setName(const wchar_t* name) { setText(_Name(), name); }
    std::wstring getName() const { return getText(_Name()); }
    void setDescription(const wchar_t* text) { setText(_Description(), text); }
    std::wstring getDescription() const { return getText(_Description()); }
    // Stores the string with a password replaced by the sentinel.
    void setConnectionString(const wchar_t* connection);
    std::wstring getConnectionString() const { return getText(_ConnectionString()); }
    void setTargetClassName(const wchar_t* name) { setText(_TargetClassName(), name); }
    std::wstring getTargetClassName() const { return getText(_TargetClassName()); }
    void setSourceCS(const wchar_t* cs) { setText(_SourceCS(), cs); }
    std::wstring getSourceCS() const { return getText(_SourceCS()); }
    void setPosCS(const wchar_t* cs) { setText(_PosCS(), cs); }
    std::wstring getPosCS() const { return getText(_PosCS()); }
    void setAnchorType(int type) { setInt(_AnchorType(), type); }
    int getAnchorType() const { return static_cast<int>(getInt(_AnchorType())); }

    // Vectors of three doubles; a null pointer stores that component as null. Null components
    // read as ifNull.
    void setPosition(const double* x, const double* y, const double* z) { setVector(L"Position", x, y, z); }
    void getPosition(double xyz[3], double ifNull) const { getVector(L"Position", xyz, ifNull); }
    void setOffset(const double* x, const double* y, const double* z) { setVector(L"Offset", x, y, z); }
    void getOffset(double xyz[3], double ifNull) const { getVector(L"Offset", xyz, ifNull); }
    void setRotation(const double* x, const double* y, const double* z) { setVector(L"Rotation", x, y, z); }
    void getRotation(double xyz[3], double ifNull) const { getVector(L"Rotation", xyz, ifNull); }
    void setScaling(const double* x, const double* y, const double* z) { setVector(L"Scaling", x, y, z); }
    void getScaling(double xyz[3], double ifNull) const { getVector(L"Scaling", xyz, ifNull); }

    void setRenderPriority(int64_t priority) { setInt(_RenderPriority(), priority); }
    int64_t getRenderPriority() const { return getInt(_RenderPriority()); }
    // A null pointer stores null.
    void setVisibility(const bool* visible);
    bool isVisibilityNull() const { return isNull(_Visibility()); }
    bool getVisibility(bool ifNull) const { return getInt(_Visibility(), ifNull ? 1 : 0) != 0; }
    void setLink(const wchar_t* link) { setText(_Link(), link); }
    std::wstring getLink() const { return getText(_Link()); }
    void setToolTip(const wchar_t* text) { setText(_ToolTip(), text); }
    std::wstring getToolTip() const { return getText(_ToolTip()); }
    void setToolTipProximityDistance(double d) { setDouble(_ToolTipProximityDistance(), d); }
    double getToolTipProximityDistance() const { return getDouble(_ToolTipProximityDistance()); }
    void setConfig(const wchar_t* text) { setText(_Config(), text); }
    std::wstring getConfig() const { return getText(_Config()); }

private:
    void setVector(const std::wstring& name, const double* x, const double* y, const double* z);
    void getVector(const std::wstring& name, double xyz[3], double ifNull) const;
};

} // namespace kvo
