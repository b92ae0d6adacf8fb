#pragma once
// Plain types of the sign-on layer's interface.

namespace Quorvane::WebServices {

// Request methods by number, as callers pass them to SignRequest.
enum HttpMethod
{
    HttpGet = 0,
    HttpPost = 1,
    HttpHead = 2,
    HttpPut = 3,
    HttpDelete = 4
};

// How SignRequest reads the URL: mode 2 signs the items of its query as RFC 5849 requires (the
// mode the plug-ins ask for); mode 1 leaves them out, for a caller whose server reads no query.
// SignRequest refuses any other number.
enum ParsingMode
{
    IgnoreQueryItems = 1,
    SignQueryItems = 2
};

// Server numbers of a configuration.
enum Server
{
    ProductionServer = 0,
    StagingServer = 1
};

// Caches of the manager (EnableCache). Switched on, the manager keeps what it read of the login
// state; switched off, it reads the login-state file again whenever the file has changed, so a
// sign-in or sign-out by another program is seen at once.
enum CacheKind
{
    IdentityCache = 1,
    TokenCache = 2
};

// One form parameter that a signature covers (the body items of a form request). Both texts are
// NUL-terminated and not percent-encoded.
struct RequestParam
{
    const wchar_t* name;
    const wchar_t* value;
};

// The caller's scrambler: with a null out (or outSize < 1) returns the length of the block that
// it makes of text; with a large enough out copies the block and returns its length; -1 on failure.
using ScrambleCallback = int (*)(const wchar_t* text, char* out, int outSize);

} // namespace Quorvane::WebServices
