#pragma once
// ".pvr" files of a texture, in one of two forms, both a 52-byte little-endian header and the data:
// - Legacy: header size 52, height, width, MIP levels below the top one, pixel type and flags, data
//   size, bits per pixel, the red, green, blue and alpha bit masks, "PVR!", surface count; pixel
//   types as an OpenGL ES 2 reader knows them (PVRTC 4 bpp 0x19, RGBA 8888 0x12), flags MIP map
//   0x100, cube map 0x1000, alpha 0x8000. The data runs face by face, each face with its levels.
// - Version3: version "PVR\3", flags (2: premultiplied), pixel format (64 bits), colour space,
//   channel type, height, width, depth, surfaces, faces, MIP levels, metadata size (0); the data
//   runs MIP level by MIP level, each level face by face.

#include "PVRTexLib/PvrTexture.h"

#include <string>
#include <utility>
#include <vector>

namespace kvo::pvr {

class PvrFile
{
public:
    enum Form
    {
        Legacy = 2, // the legacy form for OpenGL ES 2 readers
        Version3 = 3,
    };

    // The file's bytes; empty for a pixel format that the form cannot name (only PVRTC 4 bpp and
    // RGBA 8888 have a legacy pixel type).
    static std::vector<uint8_t> ToBytes(const Texture& texture, Form form);

    // The file as its header and the texture's own bytes in file order (pointers into the
    // texture), for writers that write the parts themselves; false as ToBytes is empty.
    static bool Layout(const Texture& texture, Form form, std::vector<uint8_t>& head,
                       std::vector<std::pair<const uint8_t*, size_t>>& body);

    // Creates a new file "<folder>/.<name>.XXXXXX" (six random letters or digits) beside path for
    // writing, never opening one that exists, with the mode every new file gets from the process
    // umask (and the folder's default ACL); mkstemp would make it the owner's alone. The open
    // descriptor with *temp set, or -1 with errno.
    static int CreateBeside(const std::string& path, std::string* temp);

    // Writes the file through a temporary file made with CreateBeside in the target's folder, renamed
    // onto path once complete, so a reader never sees half a file and a failure leaves any earlier
    // file in place. False, with the reason in *error when given, on any failure.
    static bool Save(const Texture& texture, const std::string& path, Form form,
                     std::string* error = nullptr);
};

} // namespace kvo::pvr
