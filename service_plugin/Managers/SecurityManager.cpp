/*
 * Answers role questions, checks e-mail addresses, and encrypts and decrypts single RSA blocks.
 * The static functions share one holder, guarded by one mutex, with the key, a count of living
 * SecurityManager objects and the two group lookups. Constructing an object loads the key when
 * none is held and destroying the last one drops it, so cipher calls need a living object. They
 * copy a reference to the key under the lock and do the OpenSSL work after releasing it.
 */
#include "service_plugin/Managers/SecurityManager.h"

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/LogSources.h"

#include "WebServicesKit/KeyStore.h"

#include "YMR_Core/Log.h"

#include <QRegExp>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <memory>
#include <mutex>

namespace kvo {

namespace {

// Mixed into OpenSSL's generator as additional input; it adds no secret and takes none away.
const char kSeed[] = "YMR service plug-in: seed text of the random generator, 64 bytes";
// sizeof also counts the terminating zero, hence the minus 1. The constructor passes a fixed
// length of 64 to RAND_seed, so a shorter text would be read past its end.
static_assert(sizeof(kSeed) - 1 == 64, "the seed text is 64 bytes");

// State shared by all SecurityManager objects. The mutex is not recursive: code that holds it must
// not call KeySize, CreateRsaKey or currentKey.
struct KeyHolder
{
    std::mutex mutex;
    // The number of living SecurityManager objects; the key is dropped when it returns to 0.
    int users = 0;
    std::shared_ptr<EVP_PKEY> key;
    int size = 0;
    SecurityManager::GroupUserLookup groupUser;
    SecurityManager::ModelGroupUsersLookup modelGroupUsers;
};

// A function-local static is built on first use, so the holder exists even when another static
// object calls in during start-up.
KeyHolder& holder()
{
    static KeyHolder instance;
    return instance;
}

// Returns a counted reference rather than a bare pointer, so a cipher call in progress keeps its
// key even if the last SecurityManager is destroyed meanwhile.
std::shared_ptr<EVP_PKEY> currentKey()
{
    std::lock_guard<std::mutex> lock(holder().mutex);
    return holder().key;
}

// The caller passes its own __LINE__, so the exception names the place of the failure and not this
// helper.
[[noreturn]] void raise(int line, ServiceErrorCode code, const QString& text)
{
    throw ServiceException(logsrc::SecurityManager, line, code, text.toStdWString());
}

using Context = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

// Takes the oldest entry off the calling thread's OpenSSL error queue, so it must run on the
// thread whose call failed. The code is shown in hexadecimal.
QString opensslError()
{
    const unsigned long code = ERR_get_error();
    char text[256] = {0};
    ERR_error_string_n(code, text, sizeof(text) - 1);
    return QStringLiteral("WebServicesKit: Encryption failed. OpenSSL error: %1 - %2\n")
        .arg(QString::number(code, 16), QString::fromLatin1(text));
}

} // namespace

SecurityManager::SecurityManager()
{
    RAND_seed(kSeed, 64);
    bool needKey = false;
    {
        // The lock ends with this block because CreateRsaKey takes the same mutex; calling it
        // while still locked would deadlock. A key that could not be loaded earlier is tried again
        // by the next constructor.
        std::lock_guard<std::mutex> lock(holder().mutex);
        ++holder().users;
        needKey = !holder().key;
    }
    if (needKey) {
        CreateRsaKey();
    }
}

// The group lookups stay set when the last object goes; only the key and its size are reset.
SecurityManager::~SecurityManager()
{
    std::lock_guard<std::mutex> lock(holder().mutex);
    if (--holder().users == 0) {
        holder().key.reset();
        holder().size = 0;
    }
}

int SecurityManager::CreateRsaKey()
{
    QString error;
    // The BIO below reads straight from this buffer without copying it, so pem must outlive bio.
    const QByteArray pem = Quorvane::WebServices::KeyStore::PrivateKeyPem(&error);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), pem.size()), &BIO_free);
    EVP_PKEY* key =
        pem.isEmpty() || !bio ? nullptr : PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
    // A missing key is logged and not thrown, so construction still succeeds; the cipher calls
    // then raise SEC_CRYPTO for non-empty input.
    if (!key) {
        KVO_LOG_ERROR(
            logsrc::SecurityManager,
            (error.isEmpty() ? QStringLiteral("The RSA key cannot be read.") : error).toStdWString());
        return 0;
    }
    std::lock_guard<std::mutex> lock(holder().mutex);
    // The deleter goes in with the pointer, so the key is freed with its last reference, be it the
    // holder's or that of a running cipher call.
    holder().key.reset(key, &EVP_PKEY_free);
    holder().size = EVP_PKEY_get_size(key);
    return holder().size;
}

int SecurityManager::KeySize()
{
    std::lock_guard<std::mutex> lock(holder().mutex);
    return holder().key ? holder().size : 0;
}

bool SecurityManager::IsValidGroupUserRole(const QString& role)
{
    // Admin is tested separately from the list of available roles, so it is valid whether or not
    // that list contains it.
    return role == kstr_ROLE_ADMIN || ServiceUtil::GetAvailableGroupUserRoles().contains(role);
}

// An unknown userRole matches no branch and is denied. Example: a Publisher asking for Author is
// allowed, but asking for Admin leaves allowed false and raises when throwIfDenied is set.
bool SecurityManager::HasPermission(const QString& userRole, const QString& requiredRole, bool throwIfDenied)
{
    bool allowed = false;
    if (userRole == kstr_ROLE_ADMIN) {
        // Even an administrator is refused when the required role is not a valid one, such as a
        // misspelled name.
        allowed = IsValidGroupUserRole(requiredRole);
    } else if (userRole == kstr_ROLE_PUBLISHER) {
        allowed = requiredRole == kstr_ROLE_PUBLISHER || requiredRole == kstr_ROLE_AUTHOR ||
                  requiredRole == kstr_ROLE_READER;
    } else if (userRole == kstr_ROLE_AUTHOR) {
        allowed = requiredRole == kstr_ROLE_AUTHOR || requiredRole == kstr_ROLE_READER;
    } else if (userRole == kstr_ROLE_READER) {
        allowed = requiredRole == kstr_ROLE_READER;
    }
    if (!allowed && throwIfDenied) {
        raise(__LINE__, SEC_NO_PERMISSION,
              tr("You do not have the permissions to perform this operation. Consult the administrator for "
                 "this group."));
    }
    return allowed;
}

bool SecurityManager::IsValidEmail(const QString& text)
{
    static const QRegExp pattern(QStringLiteral("[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,6}"),
                                 Qt::CaseInsensitive, QRegExp::RegExp);
    // The whole trimmed entry must be one address: a search would take "junk a@b.cc junk", and the
    // entry is stored and mailed as typed. QRegExp keeps match state: match on a copy so threads
    // never share one.
    QRegExp match(pattern);
    return match.exactMatch(text.trimmed());
}

void SecurityManager::SetGroupUserLookups(GroupUserLookup groupUser, ModelGroupUsersLookup modelGroupUsers)
{
    std::lock_guard<std::mutex> lock(holder().mutex);
    holder().groupUser = std::move(groupUser);
    holder().modelGroupUsers = std::move(modelGroupUsers);
}

// Asks the service only for a non-administrator who needs more than Reader on a model with a group
// id or a name. Otherwise, or when no membership is found, the answer is built from the user's
// account defaults.
GroupUserInfo SecurityManager::GetGroupUserInfo(const AccessInfo& access, const QString& requiredRole,
                                                const AccountUserInfo& user, const ModelInfo& model)
{
    try {
        GroupUserInfo result;
        if (!IsValidGroupUserRole(requiredRole)) {
            raise(__LINE__, SEC_INVALID_ROLE, tr("The user role is invalid."));
        }
        if (user.GetUserId() < 1) {
            raise(__LINE__, SEC_MISSING_INPUT, tr("The account user information are not specified."));
        }
        if (user.GetAdminFlag() == 0 && requiredRole != kstr_ROLE_READER &&
            (model.GetGroupId() > 0 || !model.GetModelName().isEmpty())) {
            GroupUserLookup groupUser;
            ModelGroupUsersLookup modelGroupUsers;
            {
                // The lookups are copied out and called after the lock is released, since they may
                // take long or call back into this class.
                std::lock_guard<std::mutex> lock(holder().mutex);
                groupUser = holder().groupUser;
                modelGroupUsers = holder().modelGroupUsers;
            }
            if (!groupUser || !modelGroupUsers) {
                raise(__LINE__, SEC_LIST_GROUP_USERS,
                      tr("The group members cannot be listed: no group-user lookup is set up."));
            }
            // A known group id is looked up directly; with only a name, the first membership found
            // decides.
            if (model.GetGroupId() > 0) {
                result = groupUser(access, model.GetGroupId(), user.GetUserId());
            } else {
                const QList<GroupUserInfo> found = modelGroupUsers(access, user, model.GetModelName());
                if (!found.isEmpty()) {
                    result = found.first();
                }
            }
        }
        // A result that was never filled has no positive group id and falls through to the
        // defaults.
        if (result.GetGroupId() > 0) {
            return result;
        }
        GroupUserInfo fallback;
        fallback.SetGroupId(model.GetGroupId());
        fallback.SetUserId(user.GetUserId());
        fallback.SetGroupUserRole(user.GetDefaultGroupUserRole());
        fallback.SetGroupStatus(user.GetDefaultGroupStatus());
        fallback.SetUserEmail(user.GetUserEmail());
        fallback.SetAdminFlag(user.GetAdminFlag());
        return fallback;
    } catch (...) {
        // Also catches the errors raised above and passes them on through the common rethrow.
        ServiceException::Rethrow(logsrc::SecurityManager, __LINE__);
    }
}

QByteArray SecurityManager::EncryptData(const QByteArray& plain)
{
    // Empty input returns before the key is looked at, so it succeeds even without a key.
    if (plain.isEmpty()) {
        return QByteArray();
    }
    const std::shared_ptr<EVP_PKEY> key = currentKey();
    const int keySize = key ? EVP_PKEY_get_size(key.get()) : 0;
    if (!key) {
        raise(__LINE__, SEC_CRYPTO, tr("Encryption failed."));
    }
    // PKCS #1 v1.5 padding takes at least 11 bytes: two leading bytes, eight random ones and a
    // zero separator. A 256-byte key thus takes at most 245 bytes of data.
    if (plain.size() > keySize - 11) {
        raise(__LINE__, SEC_CRYPTO, tr("Encryption failed - buffer is too large to encrypt."));
    }
    Context ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr), &EVP_PKEY_CTX_free);
    QByteArray cipher(keySize, '\0');
    // In: the room in the buffer. Out: the bytes written, which for RSA must equal the key size.
    size_t length = static_cast<size_t>(keySize);
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()), &length,
                         reinterpret_cast<const unsigned char*>(plain.constData()), plain.size()) != 1) {
        raise(__LINE__, SEC_CRYPTO, opensslError());
    }
    if (length != static_cast<size_t>(keySize)) {
        raise(__LINE__, SEC_CRYPTO, opensslError());
    }
    return cipher;
}

QByteArray SecurityManager::DecryptData(const QByteArray& cipher)
{
    if (cipher.isEmpty()) {
        return QByteArray();
    }
    const std::shared_ptr<EVP_PKEY> key = currentKey();
    if (!key) {
        raise(__LINE__, SEC_CRYPTO, tr("Decryption failed."));
    }
    const int keySize = EVP_PKEY_get_size(key.get());
    // One block is exactly as long as the key, so anything else is refused before OpenSSL sees it.
    if (cipher.size() != keySize) {
        raise(__LINE__, SEC_CRYPTO,
              tr("Decryption failed - encrypted buffer size does not match expected size."));
    }
    Context ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr), &EVP_PKEY_CTX_free);
    QByteArray plain(keySize, '\0');
    size_t length = static_cast<size_t>(keySize);
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                         reinterpret_cast<const unsigned char*>(cipher.constData()), cipher.size()) != 1 ||
        length == 0) {
        // Empties the thread's error queue; a leftover entry would otherwise be reported by a
        // later opensslError for an unrelated failure.
        ERR_clear_error();
        raise(__LINE__, SEC_CRYPTO, tr("Decryption failed."));
    }
    // The buffer was made key-sized for OpenSSL; only the first length bytes are the data.
    plain.resize(static_cast<int>(length));
    return plain;
}

// The limit in EncryptData counts UTF-8 bytes, not characters. The random padding makes two
// encryptions of the same text differ, so results cannot be compared for equality.
QString SecurityManager::EncryptText(const QString& text)
{
    return QString::fromLatin1(EncryptData(text.toUtf8()).toBase64());
}

QString SecurityManager::DecryptText(const QString& base64Text)
{
    // fromBase64 skips invalid characters instead of failing, so damaged text usually shows up as
    // a wrong block size in DecryptData.
    return QString::fromUtf8(DecryptData(QByteArray::fromBase64(base64Text.toUtf8())));
}

} // namespace kvo
