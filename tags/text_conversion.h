// Annotation texts in the encodings QuickTime readers expect.
#pragma once

#include <string>

#include "platform/Movies.h"

/// Adds UTF-8 text to the first item of `type`: under language code 0 in Mac Roman when that
/// holds it; otherwise a Mac Roman copy ("?" for what it lacks) under code 0 and a copy in the
/// encoding of the first language that holds the text (or most of it) under that language's
/// code. Text that no encoding converts, or that is not UTF-8, is stored unchanged under code 0.
void AddUserDataTextWithConversion(UserData userData, OSType type, std::string text);
