// Text encodings of languages and scripts.
#include "../TextCommon.h"
#include "../system/mac_text_encoding.h"

OSStatus GetTextEncodingFromScriptInfo(ScriptCode iTextScriptID, LangCode iTextLanguageID,
                                       RegionCode, TextEncoding* oEncoding) {
  if (oEncoding == nullptr) return paramErr;
  if (iTextLanguageID != kTextLanguageDontCare) {
    const std::optional<std::uint32_t> encoding = tvx::MacEncodingOfLanguage(iTextLanguageID);
    if (!encoding) return paramErr;
    *oEncoding = *encoding;
    return noErr;
  }
  // A script alone: its base encoding has the script's number (smRoman 0 ... smUninterp 32).
  if (iTextScriptID >= 0 && iTextScriptID <= 32 && iTextScriptID != 8 && iTextScriptID != 32) {
    *oEncoding = TextEncoding(iTextScriptID);
    return noErr;
  }
  return paramErr;
}
