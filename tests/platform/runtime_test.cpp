/*
 * Checks string handles and the record of the last originated error. A table of strings drives one
 * test body that creates a handle, queries it and deletes it; separate tests cover null handles,
 * refused arguments and the error record. That record outlives the call that made it, so its test
 * clears it before and after.
 */
#include <cwchar>

#include "platform_test_support.h"

namespace {

struct StringCase {
    const char* name;
    const WCHAR* source;
    // Counts characters without a terminator and may stop short of the source's end: Prefix takes
    // 11 of 23.
    UINT32 length;
    bool empty;
    bool embeddedNull;
};
void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }

class HStringTest : public PlatformTest, public ::testing::WithParamInterface<StringCase> {};

TEST_P(HStringTest, ReportsLengthEmptinessAndEmbeddedNulls) {
    const StringCase& c = GetParam();
    // Starts as a non-null value so that an output left unwritten would not look like the null
    // handle of an empty string.
    HSTRING string = reinterpret_cast<HSTRING>(1);
    ASSERT_EQ(WindowsCreateString(c.source, c.length, &string), S_OK);
    EXPECT_EQ(WindowsIsStringEmpty(string), c.empty ? TRUE : FALSE);
    // Neither TRUE nor FALSE, so the comparison below fails if the call stores nothing.
    BOOL embedded = 2;
    ASSERT_EQ(WindowsStringHasEmbeddedNull(string, &embedded), S_OK);
    EXPECT_EQ(embedded, c.embeddedNull ? TRUE : FALSE);
    UINT32 length = 99;
    const WCHAR* raw = WindowsGetStringRawBuffer(string, &length);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(WindowsGetStringLen(string), c.length);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw[length], L'\0') << "the raw buffer is terminated";
    // With length 0 the source may be null, which must not be passed to wmemcmp.
    if (c.length != 0) {
        EXPECT_NE(raw, c.source) << "the string owns a copy";
        EXPECT_EQ(std::wmemcmp(raw, c.source, c.length), 0);
    }
    EXPECT_EQ(WindowsDeleteString(string), S_OK);
}

// The given length decides, not the first null: OnlyNull has length 1 and so is not empty, and
// EmbeddedNull counts 7 + 1 + 4 = 12 characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, HStringTest,
    ::testing::Values(StringCase{"Empty", L"", 0, true, false},
                      StringCase{"NullSource", nullptr, 0, true, false},
                      StringCase{"ClassId", L"Kestrelvine.Kestrelvine", 23, false, false},
                      StringCase{"Prefix", L"Kestrelvine.Kestrelvine", 11, false, false},
                      StringCase{"EmbeddedNull", L"Kestrel\0vine", 12, false, true},
                      StringCase{"OnlyNull", L"\0", 1, false, true}),
    [](const ::testing::TestParamInfo<StringCase>& info) { return info.param.name; });

using WindowsRuntimeTest = PlatformTest;

TEST_F(WindowsRuntimeTest, NullStringIsEmptyAndBadArgumentsAreRefused) {
    UINT32 length = 99;
    EXPECT_STREQ(WindowsGetStringRawBuffer(nullptr, &length), L"");
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(WindowsIsStringEmpty(nullptr));
    HSTRING string = reinterpret_cast<HSTRING>(1);
    EXPECT_EQ(WindowsCreateString(nullptr, 3, &string), E_POINTER);
    // The refused call still overwrites the output, so a caller never keeps a stale handle.
    EXPECT_EQ(string, nullptr);
    EXPECT_EQ(WindowsCreateString(L"abc", 3, nullptr), E_INVALIDARG);
    EXPECT_EQ(WindowsStringHasEmbeddedNull(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(WindowsDeleteString(nullptr), S_OK);
}

TEST_F(WindowsRuntimeTest, RecordsTheLastOriginatedError) {
    PlatformClearOriginatedError();
    // S_OK is no failure, so nothing is recorded and the count stays at 0.
    EXPECT_FALSE(RoOriginateErrorW(S_OK, 0, L"ignored"));
    EXPECT_EQ(PlatformLastOriginatedError().count, 0);

    // A length of 19 cuts the text after "ClassId"; a length of 0, as used further down, means up
    // to the terminator.
    EXPECT_TRUE(RoOriginateErrorW(E_INVALIDARG, 19, L"pActivatibleClassIdAndMore"));
    PlatformOriginatedError last = PlatformLastOriginatedError();
    EXPECT_EQ(last.error, E_INVALIDARG);
    EXPECT_EQ(last.messageLength, 19u);
    EXPECT_STREQ(last.message, L"pActivatibleClassId");

    EXPECT_TRUE(RoOriginateErrorW(E_FAIL, 0, L"up to the terminator"));
    EXPECT_STREQ(PlatformLastOriginatedError().message, L"up to the terminator");

    EXPECT_TRUE(RoOriginateError(CLASS_E_CLASSNOTAVAILABLE, nullptr));
    last = PlatformLastOriginatedError();
    // Three failures have been recorded since the clear; the S_OK attempt is not among them.
    EXPECT_EQ(last.count, 3);
    EXPECT_EQ(last.error, CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(last.messageLength, 0u);

    HSTRING message = nullptr;
    ASSERT_EQ(WindowsCreateString(L"why", 3, &message), S_OK);
    EXPECT_TRUE(RoOriginateError(E_ILLEGAL_METHOD_CALL, message));
    // Deleted before the message is read back, so the record must have its own copy.
    WindowsDeleteString(message);
    EXPECT_STREQ(PlatformLastOriginatedError().message, L"why");
    PlatformClearOriginatedError();
}

}  // namespace
