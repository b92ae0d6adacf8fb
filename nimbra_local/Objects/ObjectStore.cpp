/*
 * Decides from the text alone whether a key can name an object, giving the first reason against
 * it.
 */
#include "nimbra_local/Objects/ObjectStore.h"

namespace nimbra {

ObjectStore::~ObjectStore() = default;

std::string ObjectStore::CheckKey(const std::string& key)
{
    if (key.size() < 2 || key[0] != '/') {
        return "A key starts with \"/\" and names an object.";
    }
    if (key.size() > 1024) {
        return "The key is longer than 1024 bytes.";
    }
    size_t start = 1;
    // The "<=" allows one more round after a final "/": for "/a/" the second part starts at 3, the
    // key's size, comes out empty and is refused.
    while (start <= key.size()) {
        const size_t end = std::min(key.find('/', start), key.size());
        const std::string part = key.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return "The key has an empty, \".\" or \"..\" part.";
        }
        start = end + 1;
    }
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from counting as negative and so as
    // control characters.
    for (const char c : key) {
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return "The key holds a backslash or a control character.";
        }
    }
    return std::string();
}

} // namespace nimbra
