#pragma once
// The scrambler that the sign-on layer calls back with each text it signs, and its inverse.
//
// Block layout for an input of L bytes (L >= 1), N = L + 523 bytes in all:
//   offset 0    N as unsigned 16-bit little-endian (only its low 16 bits)
//   offset 2    173, the marker's length, unsigned 16-bit little-endian
//   offset 4    173 unsigned 16-bit little-endian entries: the data-area position of each marker
//               byte, in marker order
//   offset 350  the data area, L + 173 bytes: the input and the fixed 173-byte marker, each with
//               its byte pairs swapped and then reversed, interleaved byte by byte starting with
//               the input; the rest of the longer one follows.
// Inputs above 65012 bytes give an N that does not fit the header; the inverse rejects them.
//
// Blocks handed out through `out` are allocated with new[]; the caller frees them with delete[].
// No shared state: any thread may call these.

#include "service_plugin/ServicePluginExport.h"

namespace kvo {

using ScrambleByte = unsigned char;

// Scrambles the text as UTF-16 code units (little-endian) with its terminating NUL. Returns -1
// for a null text; the block length N when out is null or outSize < 1 (nothing written); N after
// copying the block when outSize >= N; -1 without writing when outSize is smaller.
YMR_SERVICE_EXPORT int ScrambleText(const wchar_t* text, char* out, int outSize);

// Scrambles length bytes into a new block stored in *out and returns N; -1 and no block for a
// length of 0 or less, a null input or a length whose block would not fit an int.
YMR_SERVICE_EXPORT int ScrambleBytes(const ScrambleByte* in, int length, ScrambleByte** out);

// The inverse: *out becomes null first; returns the restored length with the bytes in a new
// block, or -1 when the block is null, its header does not match length and 173, or its marker
// bytes differ from the marker in any byte.
YMR_SERVICE_EXPORT int UnscrambleBytes(const ScrambleByte* in, int length, ScrambleByte** out);

// Swaps bytes 0 and 1, 2 and 3, ...; an odd last byte stays.
YMR_SERVICE_EXPORT void SwapBytePairs(ScrambleByte* buffer, int length);
// Reverses the byte order; nothing for lengths below 2.
YMR_SERVICE_EXPORT void ReverseBytes(ScrambleByte* buffer, int length);
// True when length < 1 or the first length bytes equal the marker's; false for length > 173.
YMR_SERVICE_EXPORT bool MatchesScrambleMarker(const ScrambleByte* buffer, int length);

} // namespace kvo
