#pragma once
// File and path services of the host. Paths use "/"; a folder path returned by a function
// ends in "/". Failures are reported by return values, never by exceptions.

#include <cstdint>
#include <functional>
#include <string>

namespace kvo {

class File
{
public:
    // Flags of ProcessEntries and CopyDir, combined by "or".
    enum Flags
    {
        Files = 1,      // report files
        Recursive = 2,  // descend into sub-folders
        Folders = 4,    // report folders
        Hidden = 8,     // include hidden entries
        Overwrite = 16, // CopyDir: replace existing files
        FullPaths = 32, // ProcessEntries: pass full paths (always the case here)
    };

    static bool IsDir(const std::wstring& path);
    static bool IsFile(const std::wstring& path);
    static bool Exists(const std::wstring& path);
    // Size of a file in bytes; -1 when it is not a readable file.
    static int64_t Size(const std::wstring& path);

    // True when the folder exists afterwards; creates missing parents.
    static bool CheckCreateDirectory(const std::wstring& folder);
    // Like CheckCreateDirectory, but a folder it creates is readable by its owner only.
    static bool CreatePrivateDirectory(const std::wstring& folder);
    // Copies the contents of source into target (created when missing); true when all copied.
    static bool CopyDir(const std::wstring& source, const std::wstring& target, unsigned flags);
    // Calls callback(path) for each entry of folder whose name matches the wildcard pattern
    // ("*", "*.*" and "" match every name); stops when it returns false. Returns false when the
    // folder cannot be read or the callback stopped the walk.
    static bool ProcessEntries(const std::function<bool(const std::wstring&)>& callback,
                               const std::wstring& folder, const std::wstring& pattern, unsigned flags);
    // Removes one file (not a folder); true on success.
    static bool Remove(const std::wstring& path);
    // Removes a folder; with contents true everything inside it as well. Symbolic links inside
    // are removed, never followed. True when the folder is gone afterwards.
    static bool DeleteFolder(const std::wstring& folder, bool contents);
    // Writes every regular file under folder (sub-folders included, hidden files too) into a new
    // zip file at zipPath, replacing it; a file for which leaveOut returns true (called with its
    // full path) is left out, and so are symbolic links and the zip file itself. Entry names are
    // the paths relative to folder, "/"-separated and UTF-8; a name that would be absolute or
    // hold ".." fails the call. An archive without entries is a valid empty zip file. False
    // (and no zip file) on any failure.
    static bool ZipContentOfFolder(const std::wstring& folder, const std::wstring& zipPath,
                                   const std::function<bool(const wchar_t*)>& leaveOut);
    // Makes a file writable by its owner.
    static bool RemoveReadOnlyAttribute(const std::wstring& path);
    // Flushes the folder's entries to disk: a file renamed or created in it keeps its name after a
    // crash or a power cut (the file's own bytes need their own sync). True when flushed.
    static bool SyncFolder(const std::wstring& folder);
    // Flushes a file's bytes to disk (not its name: see SyncFolder). True when flushed. Not for an
    // SQLite file this process has open: closing the descriptor ends the process's locks on it.
    static bool SyncFile(const std::wstring& path);

    // "a/b/Town.sqlite" -> "Town.sqlite"
    static std::wstring FileName(const std::wstring& path);
    // "a/b/Town.sqlite" -> "Town"
    static std::wstring BaseName(const std::wstring& path);
    // "a/b/Town.sqlite" -> "sqlite" (empty when none)
    static std::wstring ExtensionName(const std::wstring& path);
    // "a/b/Town.sqlite" -> "a/b/" (empty for a bare name)
    static std::wstring DirName(const std::wstring& path);
    // Replaces the extension (with or without its dot) of the file name: ("a/T.sqlite", ".files")
    // -> "a/T.files"; a name without extension gets it appended.
    static std::wstring ReplaceExtensionName(const std::wstring& path, const std::wstring& extension);
    // Joins two paths with exactly one "/" between them.
    static std::wstring ConcatPaths(const std::wstring& first, const std::wstring& second);

    // The per-user temporary folder, ending in "/": $TMPDIR (or /tmp) + "/ymr-<uid>/", made with
    // owner-only rights so that other users cannot read or plant files in it.
    static std::wstring TempPath();
    // Folder of the running program, ending in "/".
    static std::wstring ApplicationFolder();
};

} // namespace kvo
