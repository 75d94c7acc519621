/*
 * Turns an app's string property into an output kind. The set is asked for its map interface, the
 * map for the boxed value, and the value for its string, which is then compared with a small table
 * of names. A failure at one of these steps ends the read with false and leaves the caller's kind
 * untouched, so a default put there beforehand survives.
 */
#include "output_format_property.h"

#include "com_ptr.h"

namespace {

struct KindName {
    const WCHAR* name;
    OutputKind kind;
};

constexpr KindName KIND_NAMES[] = {
    {L"pcm16", OUTPUT_PCM16},
    {L"native", OUTPUT_NATIVE},
    {L"float", OUTPUT_FLOAT},
};

constexpr UINT32 Length(const WCHAR* text) {
    UINT32 length = 0;
    while (text[length] != 0) ++length;
    return length;
}

WCHAR LowerAscii(WCHAR c) { return c >= L'A' && c <= L'Z' ? static_cast<WCHAR>(c - L'A' + L'a') : c; }

// Only the text is lowered, so the table's names must themselves be lower case: "PCM16" matches
// "pcm16". The length check comes first and keeps the loop inside both strings.
bool NamesKind(const WCHAR* text, UINT32 length, const KindName& candidate) {
    if (Length(candidate.name) != length) return false;
    for (UINT32 i = 0; i < length; ++i) {
        if (LowerAscii(text[i]) != candidate.name[i]) return false;
    }
    return true;
}

// The boxed value stored under the property's name, or null.
com_ptr<IInspectable> LookUp(IPropertySet* properties) {
    com_ptr<IInspectable> value;
    com_ptr<IStringObjectMap> map;
    if (FAILED(properties->QueryInterface(IID_IStringObjectMap, map.put_void()))) return value;
    HSTRING key = nullptr;
    if (FAILED(WindowsCreateString(OUTPUT_FORMAT_PROPERTY, Length(OUTPUT_FORMAT_PROPERTY), &key)))
        return value;
    // A missing key answers a failure (E_BOUNDS); value stays null.
    if (FAILED(map->Lookup(key, value.put()))) value.reset();
    WindowsDeleteString(key);
    return value;
}

}  // namespace

bool ReadOutputFormatProperty(IPropertySet* properties, OutputKind* kind) {
    if (!properties) return false;
    com_ptr<IInspectable> boxed = LookUp(properties);
    com_ptr<IPropertyValue> value;
    if (!boxed || FAILED(boxed->QueryInterface(IID_IPropertyValue, value.put_void()))) return false;
    HSTRING text = nullptr;
    if (FAILED(value->GetString(&text))) return false;
    UINT32 length = 0;
    // An empty string may arrive as a null HSTRING; its length is then 0, which no name has.
    const WCHAR* characters = WindowsGetStringRawBuffer(text, &length);
    bool named = false;
    for (const KindName& candidate : KIND_NAMES) {
        if (NamesKind(characters, length, candidate)) {
            *kind = candidate.kind;
            named = true;
        }
    }
    WindowsDeleteString(text);
    return named;
}
