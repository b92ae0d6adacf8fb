#pragma once
// The conversion engine's session interface: a session is made and destroyed through the two
// C entry points; it gives out string and string-array objects and workspace runners, which
// are given back to it. A workspace is a file naming a conversion ("reader" and "writer"); it
// runs with named parameters. Results are 0 for success; after a failure the session's last
// error text says why.
//
// Log lines of a session go to its log callback with a severity: 0 information, 1 warning,
// 2 error, 3 fatal; a run given the parameter "LogFile" also appends them to that file.
//
// Sessions are used by one thread at a time.

#include <cstddef>

class IFMEString
{
public:
    virtual void set(const char* text) = 0;
    virtual const char* data() const = 0;

protected:
    virtual ~IFMEString() = default;
};

class IFMEStringArray
{
public:
    virtual void append(const char* text) = 0;
    virtual size_t entries() const = 0;
    // The element at index (null past the end).
    virtual const char* elementAt(size_t index) const = 0;

protected:
    virtual ~IFMEStringArray() = default;
};

class IFMEWorkspaceRunner
{
public:
    // Runs the workspace file named by workspace with parameters given as name, value pairs.
    virtual int runWithParameters(const IFMEString& workspace, const IFMEStringArray& parameters) = 0;

protected:
    virtual ~IFMEWorkspaceRunner() = default;
};

using FMELogCallback = void (*)(int severity, const char* message);

class IFMESession
{
public:
    // Initialises the session with directives given as name, value pairs; 0 on success.
    virtual int init(const IFMEStringArray* directives) = 0;
    virtual IFMEStringArray* createStringArray() = 0;
    virtual void destroyStringArray(IFMEStringArray* array) = 0;
    virtual IFMEString* createString() = 0;
    virtual void destroyString(IFMEString* string) = 0;
    virtual IFMEWorkspaceRunner* createWorkspaceRunner() = 0;
    virtual void destroyWorkspaceRunner(IFMEWorkspaceRunner* runner) = 0;
    // The text of the last failure of the session or of one of its runners.
    virtual void getLastErrorMsg(IFMEString& message) const = 0;
    virtual void setLogCallback(FMELogCallback callback) = 0;

protected:
    virtual ~IFMESession() = default;
};

// Makes a session (*session receives it); 0 on success.
extern "C" __attribute__((visibility("default"))) int FME_createSession(IFMESession** session);
// Destroys *session and sets it to null; 0 on success.
extern "C" __attribute__((visibility("default"))) int FME_destroySession(IFMESession** session);
