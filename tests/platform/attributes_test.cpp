/*
 * Tests the attribute store through IMFAttributes and the media type built on it through
 * IMFMediaType. Two parameterized suites start from a fixed set of items, let each case fill or
 * change the second store with a function, and compare the answer with the expected bits or flags.
 * The remaining tests follow single stores: what goes in and comes out, how long a stored
 * interface is held, and which queries a media type answers.
 */
#include <cstring>
#include <functional>
#include <vector>

#include "platform_test_support.h"

namespace {

// The three keys differ only in their last byte, so a lookup that compares less than the whole
// GUID would mix them up.
DEFINE_GUID(KEY_A, 0x11111111, 0x0000, 0x0000, 0, 0, 0, 0, 0, 0, 0, 1);
DEFINE_GUID(KEY_B, 0x11111111, 0x0000, 0x0000, 0, 0, 0, 0, 0, 0, 0, 2);
DEFINE_GUID(KEY_C, 0x11111111, 0x0000, 0x0000, 0, 0, 0, 0, 0, 0, 0, 3);

using Fill = std::function<void(IMFAttributes*)>;

// The match type's enum value serves as the bit number, so the test can read an answer back with a
// shift. MF_ATTRIBUTES_MATCH_THEIR_ITEMS is 1, for example, which makes kTheir 2.
constexpr int kOur = 1 << MF_ATTRIBUTES_MATCH_OUR_ITEMS;
constexpr int kTheir = 1 << MF_ATTRIBUTES_MATCH_THEIR_ITEMS;
constexpr int kAll = 1 << MF_ATTRIBUTES_MATCH_ALL_ITEMS;
constexpr int kIntersection = 1 << MF_ATTRIBUTES_MATCH_INTERSECTION;
constexpr int kSmaller = 1 << MF_ATTRIBUTES_MATCH_SMALLER;

struct CompareCase {
    const char* name;
    // Fills only the store passed to Compare. The store that Compare is called on holds the same
    // two items in every case.
    Fill theirs;
    int matching;  // bit per match type that answers TRUE
};
// gtest finds this by argument lookup and prints the case name in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

class AttributesCompareTest : public PlatformTest, public ::testing::WithParamInterface<CompareCase> {};

// Our store holds KEY_A and KEY_B. In the Superset case theirs adds KEY_C: all of ours are found
// there, but not the reverse, so "our items" is TRUE while "their items" and "all items" are
// FALSE. The smaller store is ours, so that type is TRUE as well.
TEST_P(AttributesCompareTest, AnswersEachMatchType) {
    com_ptr<IMFAttributes> ours, theirs;
    ASSERT_EQ(MFCreateAttributes(ours.put(), 0), S_OK);
    ASSERT_EQ(MFCreateAttributes(theirs.put(), 0), S_OK);
    ours->SetUINT32(KEY_A, 1);
    ours->SetString(KEY_B, L"x");
    GetParam().theirs(theirs.get());
    // Relies on the match types being consecutive, from 0 for "our items" to 4 for "smaller".
    for (int type = MF_ATTRIBUTES_MATCH_OUR_ITEMS; type <= MF_ATTRIBUTES_MATCH_SMALLER; ++type) {
        // Neither TRUE nor FALSE, so a Compare that succeeds without writing its answer fails the
        // check.
        BOOL result = 2;
        ASSERT_EQ(ours->Compare(theirs.get(), static_cast<MF_ATTRIBUTES_MATCH_TYPE>(type), &result),
                  S_OK);
        EXPECT_EQ(result, (GetParam().matching >> type) & 1 ? TRUE : FALSE) << "match type " << type;
    }
}

// Disjoint and Empty cover the cases where nothing is shared. An intersection without common keys
// matches, since no pair of values disagrees. An empty store has no item that could be missing
// from ours, so "their items" and "smaller" hold too, whereas Disjoint's single item is missing
// and both fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttributesCompareTest,
    ::testing::Values(CompareCase{"Same",
                                  [](IMFAttributes* a) {
                                      // Set in the opposite order from our store, so a match here
                                      // shows that insertion order plays no part in Compare.
                                      a->SetString(KEY_B, L"x");
                                      a->SetUINT32(KEY_A, 1);
                                  },
                                  kOur | kTheir | kAll | kIntersection | kSmaller},
                      CompareCase{"Superset",
                                  [](IMFAttributes* a) {
                                      a->SetUINT32(KEY_A, 1);
                                      a->SetString(KEY_B, L"x");
                                      a->SetDouble(KEY_C, 3);
                                  },
                                  kOur | kIntersection | kSmaller},
                      CompareCase{"Subset", [](IMFAttributes* a) { a->SetUINT32(KEY_A, 1); },
                                  kTheir | kIntersection | kSmaller},
                      CompareCase{"ValueDiffers",
                                  [](IMFAttributes* a) {
                                      // One shared key with another value is enough to fail every
                                      // match type, the intersection included.
                                      a->SetUINT32(KEY_A, 2);
                                      a->SetString(KEY_B, L"x");
                                  },
                                  0},
                      CompareCase{"KindDiffers",
                                  [](IMFAttributes* a) {
                                      // The number is still 1, but it is stored as 64 bits. Items
                                      // match only when kind and value both agree.
                                      a->SetUINT64(KEY_A, 1);
                                      a->SetString(KEY_B, L"x");
                                  },
                                  0},
                      CompareCase{"Disjoint", [](IMFAttributes* a) { a->SetUINT32(KEY_C, 1); },
                                  kIntersection},
                      CompareCase{"Empty", [](IMFAttributes*) {}, kTheir | kIntersection | kSmaller}),
    [](const ::testing::TestParamInfo<CompareCase>& info) { return info.param.name; });

using AttributesTest = PlatformTest;

// Every kind of item goes in, reports its kind, comes out unchanged, survives
// CopyAllItems, and refuses to be read as another kind.
TEST_F(AttributesTest, StoresEveryKindOfItem) {
    com_ptr<IMFAttributes> source, unknownHolder;
    // Room for four items is requested and seven are stored, so the size is a starting hint and
    // not a limit.
    ASSERT_EQ(MFCreateAttributes(source.put(), 4), S_OK);
    ASSERT_EQ(MFCreateAttributes(unknownHolder.put(), 0), S_OK);
    // The zero in the middle would cut the data short if a blob were ever handled like a string.
    const UINT8 blob[] = {1, 2, 3, 0, 5};
    ASSERT_EQ(source->SetUINT32(KEY_A, 7), S_OK);
    ASSERT_EQ(source->SetUINT64(KEY_B, 0x1234567890ull), S_OK);
    ASSERT_EQ(source->SetDouble(KEY_C, 2.5), S_OK);
    // From here on well-known keys are used simply as further distinct keys. The store accepts any
    // kind under any key, which is why MF_MT_MAJOR_TYPE can hold a blob below.
    ASSERT_EQ(source->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM), S_OK);
    ASSERT_EQ(source->SetString(MF_MT_USER_DATA, L"hello"), S_OK);
    ASSERT_EQ(source->SetBlob(MF_MT_MAJOR_TYPE, blob, sizeof(blob)), S_OK);
    ASSERT_EQ(source->SetUnknown(MF_MT_WRAPPED_TYPE, unknownHolder.get()), S_OK);

    struct Expect {
        const GUID* key;
        MF_ATTRIBUTE_TYPE type;
    };
    // Listed in the order of the Set calls, because GetItemByIndex is checked against the same
    // position. The copy has to keep that order too.
    const Expect kinds[] = {{&KEY_A, MF_ATTRIBUTE_UINT32},
                            {&KEY_B, MF_ATTRIBUTE_UINT64},
                            {&KEY_C, MF_ATTRIBUTE_DOUBLE},
                            {&MF_MT_SUBTYPE, MF_ATTRIBUTE_GUID},
                            {&MF_MT_USER_DATA, MF_ATTRIBUTE_STRING},
                            {&MF_MT_MAJOR_TYPE, MF_ATTRIBUTE_BLOB},
                            {&MF_MT_WRAPPED_TYPE, MF_ATTRIBUTE_IUNKNOWN}};
    com_ptr<IMFAttributes> copy;
    ASSERT_EQ(MFCreateAttributes(copy.put(), 0), S_OK);
    copy->SetUINT32(MF_MT_SAMPLE_SIZE, 1);  // replaced by the copy
    ASSERT_EQ(source->CopyAllItems(copy.get()), S_OK);
    // The source and its copy go through the same checks, so whatever CopyAllItems loses or alters
    // fails in the second round.
    for (IMFAttributes* store : {source.get(), copy.get()}) {
        UINT32 count = 0;
        store->GetCount(&count);
        EXPECT_EQ(count, 7u);
        for (UINT32 i = 0; i < 7; ++i) {
            GUID key;
            PROPVARIANT value;
            PropVariantInit(&value);
            ASSERT_EQ(store->GetItemByIndex(i, &key, &value), S_OK);
            EXPECT_EQ(key, *kinds[i].key);
            // The attribute type constants have the same values as the PROPVARIANT type tags, so
            // vt can be compared with them directly.
            EXPECT_EQ(value.vt, kinds[i].type);
            MF_ATTRIBUTE_TYPE type;
            ASSERT_EQ(store->GetItemType(key, &type), S_OK);
            EXPECT_EQ(type, kinds[i].type);
            // GetItemByIndex hands out its own string, blob or interface reference, which has to
            // be freed in each round.
            PropVariantClear(&value);
        }
        UINT32 u32 = 0;
        UINT64 u64 = 0;
        double d = 0;
        GUID g = GUID_NULL;
        EXPECT_EQ(store->GetUINT32(KEY_A, &u32), S_OK);
        EXPECT_EQ(u32, 7u);
        EXPECT_EQ(store->GetUINT64(KEY_B, &u64), S_OK);
        EXPECT_EQ(u64, 0x1234567890ull);
        EXPECT_EQ(store->GetDouble(KEY_C, &d), S_OK);
        EXPECT_EQ(d, 2.5);
        EXPECT_EQ(store->GetGUID(MF_MT_SUBTYPE, &g), S_OK);
        EXPECT_EQ(g, MFAudioFormat_PCM);
        // A 64-bit item is refused by the 32-bit getter instead of being truncated.
        EXPECT_EQ(store->GetUINT32(KEY_B, &u32), MF_E_INVALIDTYPE);
        // This key was set on the copy before CopyAllItems, so finding it absent shows that the
        // target is emptied first. The source never had it.
        EXPECT_EQ(store->GetUINT32(MF_MT_SAMPLE_SIZE, &u32), MF_E_ATTRIBUTENOTFOUND);
        // Valid indexes run from 0 to 6, so 7 is the first one past the end.
        EXPECT_EQ(store->GetItemByIndex(7, &g, nullptr), E_INVALIDARG);

        // The text has five characters. Five elements leave no room for the terminator and six are
        // just enough, while the reported length of 5 leaves the terminator out.
        WCHAR small[5], exact[6];
        UINT32 length = 0;
        EXPECT_EQ(store->GetString(MF_MT_USER_DATA, small, 5, &length), E_NOT_SUFFICIENT_BUFFER);
        ASSERT_EQ(store->GetString(MF_MT_USER_DATA, exact, 6, &length), S_OK);
        EXPECT_EQ(length, 5u);
        EXPECT_STREQ(exact, L"hello");
        LPWSTR allocated = nullptr;
        ASSERT_EQ(store->GetAllocatedString(MF_MT_USER_DATA, &allocated, &length), S_OK);
        EXPECT_STREQ(allocated, L"hello");
        CoTaskMemFree(allocated);

        // Blobs have no terminator, so five bytes suffice for five and four are refused.
        UINT8 blobOut[5] = {};
        UINT32 size = 0;
        EXPECT_EQ(store->GetBlob(MF_MT_MAJOR_TYPE, blobOut, 4, &size), E_NOT_SUFFICIENT_BUFFER);
        ASSERT_EQ(store->GetBlob(MF_MT_MAJOR_TYPE, blobOut, 5, &size), S_OK);
        EXPECT_EQ(std::memcmp(blobOut, blob, 5), 0);
        UINT8* blobAllocated = nullptr;
        ASSERT_EQ(store->GetAllocatedBlob(MF_MT_MAJOR_TYPE, &blobAllocated, &size), S_OK);
        EXPECT_EQ(size, 5u);
        EXPECT_EQ(std::memcmp(blobAllocated, blob, 5), 0);
        CoTaskMemFree(blobAllocated);

        com_ptr<IMFAttributes> resolved;
        // The copy answers the same pointer as the source: CopyAllItems shares a stored interface
        // and does not clone the object behind it.
        ASSERT_EQ(store->GetUnknown(MF_MT_WRAPPED_TYPE, IID_IMFAttributes, resolved.put_void()), S_OK);
        EXPECT_EQ(resolved.get(), unknownHolder.get());
    }
    BOOL same = FALSE;
    ASSERT_EQ(source->Compare(copy.get(), MF_ATTRIBUTES_MATCH_ALL_ITEMS, &same), S_OK);
    EXPECT_TRUE(same);
}

// A stored interface is held by the store until the item goes.
TEST_F(AttributesTest, HoldsAReferenceToAStoredInterface) {
    com_ptr<IMFAttributes> store, held;
    ASSERT_EQ(MFCreateAttributes(store.put(), 0), S_OK);
    ASSERT_EQ(MFCreateAttributes(held.put(), 0), S_OK);
    // Counts are compared with this starting value, so the test depends only on the changes the
    // store causes.
    const ULONG before = CurrentRefs(held.get());
    store->SetUnknown(KEY_A, held.get());
    EXPECT_EQ(CurrentRefs(held.get()), before + 1);
    store->SetUINT32(KEY_A, 1);  // replacing the item releases the interface
    EXPECT_EQ(CurrentRefs(held.get()), before);
    // Stored again under another key, so that removal by DeleteAllItems is covered as well as
    // replacement.
    store->SetUnknown(KEY_B, held.get());
    store->DeleteAllItems();
    EXPECT_EQ(CurrentRefs(held.get()), before);
}

// The pipeline compares types with IsEqual: the flags name what matches, and S_OK
// needs all four.
struct IsEqualCase {
    const char* name;
    // Applied to the second type only, after both have been filled alike.
    std::function<void(IMFMediaType*)> change;
    // S_FALSE is a success code, so SUCCEEDED cannot tell a mismatch from equality and the test
    // compares the exact value.
    HRESULT result;
    DWORD flags;
};
void PrintTo(const IsEqualCase& c, std::ostream* os) { *os << c.name; }

class MediaTypeIsEqualTest : public PlatformTest, public ::testing::WithParamInterface<IsEqualCase> {};

constexpr DWORD kAllEqual = MF_MEDIATYPE_EQUAL_MAJOR_TYPES | MF_MEDIATYPE_EQUAL_FORMAT_TYPES |
                            MF_MEDIATYPE_EQUAL_FORMAT_DATA | MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA;

// The common starting point of both types. It sets no MF_MT_USER_DATA, so user data counts as
// matching while both sides lack it.
void FillPcm(IMFMediaType* type) {
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
    type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, 2);
    type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, 44100);
}

TEST_P(MediaTypeIsEqualTest, ReportsWhatMatches) {
    com_ptr<IMFMediaType> a, b;
    ASSERT_EQ(MFCreateMediaType(a.put()), S_OK);
    ASSERT_EQ(MFCreateMediaType(b.put()), S_OK);
    FillPcm(a.get());
    FillPcm(b.get());
    GetParam().change(b.get());
    DWORD flags = 0;
    EXPECT_EQ(a->IsEqual(b.get(), &flags), GetParam().result);
    EXPECT_EQ(flags, GetParam().flags);
}

// Present on one side only in the UserData case, which is enough to clear the user data flag.
const UINT8 kUserData[] = {9, 8, 7};

// The flags are not independent. Another subtype clears the format data flag along with the format
// type flag, and another major type clears format data along with the major type flag. An item
// that only one side has, as in ExtraItem, leaves format data equal. The UserData case also keeps
// that flag, because the blob is reported through its own flag.
INSTANTIATE_TEST_SUITE_P(
    Cases, MediaTypeIsEqualTest,
    ::testing::Values(
        IsEqualCase{"Same", [](IMFMediaType*) {}, S_OK, kAllEqual},
        IsEqualCase{"ExtraItem", [](IMFMediaType* t) { t->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1); },
                    S_OK, kAllEqual},
        IsEqualCase{"OtherChannels", [](IMFMediaType* t) { t->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, 1); },
                    S_FALSE, kAllEqual & ~MF_MEDIATYPE_EQUAL_FORMAT_DATA},
        IsEqualCase{"OtherSubtype",
                    [](IMFMediaType* t) { t->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_Float); }, S_FALSE,
                    MF_MEDIATYPE_EQUAL_MAJOR_TYPES | MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA},
        IsEqualCase{"OtherMajor",
                    [](IMFMediaType* t) { t->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video); }, S_FALSE,
                    MF_MEDIATYPE_EQUAL_FORMAT_TYPES | MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA},
        IsEqualCase{"UserData",
                    [](IMFMediaType* t) { t->SetBlob(MF_MT_USER_DATA, kUserData, sizeof(kUserData)); },
                    S_FALSE, kAllEqual & ~MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA}),
    [](const ::testing::TestParamInfo<IsEqualCase>& info) { return info.param.name; });

using MediaTypeTest = PlatformTest;

TEST_F(MediaTypeTest, AnswersItsQueries) {
    com_ptr<IMFMediaType> type;
    ASSERT_EQ(MFCreateMediaType(type.put()), S_OK);
    GUID major;
    // A new media type is empty, so there is no major type to report until FillPcm sets one.
    EXPECT_EQ(type->GetMajorType(&major), MF_E_ATTRIBUTENOTFOUND);
    FillPcm(type.get());
    ASSERT_EQ(type->GetMajorType(&major), S_OK);
    EXPECT_EQ(major, MFMediaType_Audio);
    DWORD flags = 0;
    EXPECT_EQ(type->IsEqual(type.get(), &flags), S_OK);
    EXPECT_EQ(type->IsEqual(nullptr, &flags), E_INVALIDARG);

    // One object, one identity: every face answers the same IUnknown.
    com_ptr<IUnknown> unknown;
    // IMFMediaType derives from IMFAttributes and that from IUnknown in a single line, so the
    // returned pointers can be compared with plain upcasts of the original one.
    com_ptr<IMFAttributes> attributes;
    com_ptr<IMFSample> notASample;
    ASSERT_EQ(type->QueryInterface(IID_IUnknown, unknown.put_void()), S_OK);
    ASSERT_EQ(type->QueryInterface(IID_IMFAttributes, attributes.put_void()), S_OK);
    EXPECT_EQ(unknown.get(), static_cast<IUnknown*>(type.get()));
    EXPECT_EQ(attributes.get(), static_cast<IMFAttributes*>(type.get()));
    // A refused query must leave the out pointer null, or the com_ptr would later release
    // something it does not own.
    EXPECT_EQ(type->QueryInterface(IID_IMFSample, notASample.put_void()), E_NOINTERFACE);
    EXPECT_EQ(notASample.get(), nullptr);
}

}  // namespace
