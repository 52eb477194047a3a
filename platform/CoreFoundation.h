// The small part of Core Foundation the tool uses: URLs, strings, preferences.
#pragma once

#include "MacTypes.h"

struct CFObjectRecord;
using CFTypeRef = const void*;
using CFURLRef = const CFObjectRecord*;
using CFStringRef = const CFObjectRecord*;
using CFAllocatorRef = const void*;
using CFIndex = long;
using CFStringEncoding = UInt32;

constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;
constexpr CFStringEncoding kCFStringEncodingMacRoman = 0;
constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;

struct CFRange {
  CFIndex location;
  CFIndex length;
};
inline CFRange CFRangeMake(CFIndex location, CFIndex length) { return CFRange{location, length}; }

/// A file URL for the path's bytes; a relative path is relative to the current directory.
[[nodiscard]] CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator,
                                                               const UInt8* buffer, CFIndex bufLen,
                                                               Boolean isDirectory);
/// The URL's path, absolute when resolveAgainstBase; false when it does not fit maxBufLen bytes.
[[nodiscard]] Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase,
                                                       UInt8* buffer, CFIndex maxBufLen);
/// Fills fsRef for an existing file; false when nothing is there.
[[nodiscard]] Boolean CFURLGetFSRef(CFURLRef url, struct FSRef* fsRef);
[[nodiscard]] CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes,
                                                  CFIndex numBytes, CFStringEncoding encoding,
                                                  Boolean isExternalRepresentation);
/// The string's length in UTF-16 code units.
CFIndex CFStringGetLength(CFStringRef theString);
/// Converts the characters of range (UTF-16 units) into encoding (UTF-8 or a Mac text encoding)
/// and returns how many were converted. A character the encoding lacks becomes lossByte, or ends
/// the conversion when lossByte is 0. With buffer null nothing is written and maxBufLen is not
/// used: the call measures. usedBufLen, when given, receives the bytes written or needed.
CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding,
                         UInt8 lossByte, Boolean isExternalRepresentation, UInt8* buffer,
                         CFIndex maxBufLen, CFIndex* usedBufLen);
/// A string object that lives for the whole process (never released).
CFStringRef CFStringMakeConstantString(const char* cStr);
#define CFSTR(s) CFStringMakeConstantString(s)
void CFRelease(CFTypeRef cf);

/// Reads a boolean from the preferences file of applicationID; see platform/system/preferences.
Boolean CFPreferencesGetAppBooleanValue(CFStringRef key, CFStringRef applicationID,
                                        Boolean* keyExistsAndHasValidFormat);
