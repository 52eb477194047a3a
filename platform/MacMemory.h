// Relocatable memory blocks (handles) with a size.
#pragma once

#include "MacTypes.h"

[[nodiscard]] Handle NewHandle(Size byteCount);
// Like NewHandle, but every byte of the new block starts as zero.
[[nodiscard]] Handle NewHandleClear(Size byteCount);
void DisposeHandle(Handle h);
Size GetHandleSize(Handle h);
void SetHandleSize(Handle h, Size newSize);
[[nodiscard]] OSErr PtrToHand(const void* srcPtr, Handle* dstHndl, long size);
void HLock(Handle h);
void HUnlock(Handle h);
// The status of the last memory call, which is how SetHandleSize, returning nothing itself,
// reports failure.
[[nodiscard]] OSErr MemError();
