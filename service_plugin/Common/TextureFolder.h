#pragma once
// Where a model's terrain textures may be read and written: below its files folder, in
// "Resources/TerrainTextures/", through real folders only. A link (pushed by another member, or
// left by an older copy) must never lead a listing, a clean-up, a download or an upload out of
// the model's folder, so every part from "Resources" on is looked at with lstat and no link is
// ever followed. The model's files folder itself (the part of a path before the first
// "/Resources/TerrainTextures") is the user's choice and is taken as it is.
//
// Static; thread-safe (it only reads and makes folders).

#include "service_plugin/ServicePluginExport.h"

#include <QString>

namespace kvo {

class YMR_SERVICE_EXPORT TextureFolder
{
public:
    // True when path (absolute, at or below a texture root) has every existing part from
    // "Resources" on as a real folder and, when file is true, its last part as a regular file
    // (or missing). Parts that are missing are accepted: nothing there can be followed. Otherwise
    // false, with why naming the part.
    static bool IsSafe(const QString& path, bool file, QString* why = nullptr);
    // Makes the missing folders of path (a folder at or below a texture root) one by one, each
    // after the check of IsSafe. False with why when a part is no real folder or cannot be made.
    static bool MakeFolders(const QString& path, QString* why = nullptr);
    // IsSafe, or a ServiceException 0xC0E that says which part is refused and that the textures
    // were left untouched. source and line: the caller's, for the log.
    static void Require(const QString& path, bool file, const wchar_t* source, int line);
    // The name a download stages a texture under beside path until it is placed:
    // "<path>\<tag as 8 hex digits>.part", never a texture's name (the service's names hold no
    // backslash). A client killed meanwhile leaves such files behind.
    static QString StagedName(const QString& path, quint32 tag);
    // True when fileName (no folder) has the form StagedName gives, or the one earlier versions
    // gave ("<name>.<8 hex digits>.part"): never listed for an upload.
    static bool IsStagedName(const QString& fileName);
    // Taken by a download before it stages files in folder, and held until they are placed or
    // removed: a shared lock on the folder (flock), which ends with the process however it ends.
    // The descriptor holding it, for the caller to close; -1 when the folder cannot be opened
    // or locked (the download goes on: RemoveLeftovers cannot take that folder either).
    static int HoldForStaging(const QString& folder);
    // Removes the staged files a killed download left in folder (a real folder of the model),
    // only while no download of any process holds the folder, so never a file one still writes;
    // only names of the form StagedName gives now, which no texture can have.
    // The number of files removed.
    static int RemoveLeftovers(const QString& folder);

private:
    TextureFolder() = delete;
};

} // namespace kvo
