// Random bytes and Unicode normalisation.

#include "KeskarLibrary.h"

#include <QRegularExpression>

#include <cstring>
#include <string>

namespace {

class ConversionsTest : public KeskarTest {
protected:
    // Returns the export's result; out receives the normalised text (empty when none came back).
    int32_t Normalize(const std::u16string& text, int32_t form, std::u16string* out,
                      bool* gotBuffer = nullptr) {
        char16_t* buffer = reinterpret_cast<char16_t*>(1);
        int32_t len = -1;
        const int32_t r = K.NormalizeData(H, text.c_str(), form, &buffer, &len);
        if (gotBuffer) *gotBuffer = buffer != nullptr;
        out->clear();
        if (buffer != nullptr) {
            EXPECT_EQ(buffer[len], u'\0');
            out->assign(buffer, static_cast<size_t>(len));
            EXPECT_EQ(K.FreeBlock(H, buffer, (len + 1) * 2), 1);
        } else {
            EXPECT_EQ(len, 0);
        }
        return r;
    }
};

} // namespace

TEST_F(ConversionsTest, RandomBytesAsHexOrRaw) {
    unsigned char hex[40];
    memset(hex, 'x', sizeof(hex));
    ASSERT_EQ(K.GenerateRandomBytes(H, hex, 16, 1), 1);
    const std::string text(reinterpret_cast<char*>(hex), 32);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(QString::fromStdString(text)).hasMatch()) << text;
    EXPECT_EQ(hex[32], '\0');
    EXPECT_EQ(hex[33], 'x');

    unsigned char raw[20];
    memset(raw, 0xEE, sizeof(raw));
    unsigned char raw2[20];
    memset(raw2, 0xEE, sizeof(raw2));
    ASSERT_EQ(K.GenerateRandomBytes(H, raw, 16, 0), 1);
    ASSERT_EQ(K.GenerateRandomBytes(H, raw2, 16, 0), 1);
    EXPECT_NE(memcmp(raw, raw2, 16), 0);
    for (int i = 16; i < 20; ++i)
        EXPECT_EQ(raw[i], 0xEE) << "nothing written after the count";
}

TEST_F(ConversionsTest, NormalisationForms) {
    struct Row {
        const char* Name;
        std::u16string Input;
        int32_t Form;
        int32_t Result;
        std::u16string Output;
        bool Buffer;
    };
    const Row rows[] = {
        {"NFD input to form C", u"e\u0301", 1, 1, u"\u00e9", true},
        {"decomposed password to form C", u"Pa\u0073\u0307\u0323word", 1, 1, u"Pa\u1e69word", true},
        {"ASCII is already in form C", u"plain ascii", 1, -14, u"", false},
        {"composed text is already in form C", u"caf\u00e9 \u00c5ngstr\u00f6m", 1, -14, u"", false},
        {"empty text is normalised", u"", 1, -14, u"", false},
        {"form D decomposes", u"\u00e9", 2, 1, u"e\u0301", true},
        {"form KC folds compatibility characters", u"\ufb01x\u2460", 5, 1, u"fix1", true},
        {"form KD", u"\u1e9b\u0323", 6, 1, u"s\u0323\u0307", true},
        {"surrogate pair is valid text", u"\U0001F600e\u0301", 1, 1, u"\U0001F600\u00e9", true},
        {"unpaired high surrogate",
         std::u16string(u"ab\xD800"
                        u"c"),
         1, 1, u"", false},
        {"unpaired low surrogate", std::u16string(u"e\u0301\xDC00"), 1, 1, u"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        std::u16string out;
        bool gotBuffer = false;
        EXPECT_EQ(Normalize(row.Input, row.Form, &out, &gotBuffer), row.Result);
        EXPECT_EQ(gotBuffer, row.Buffer);
        EXPECT_EQ(out, row.Output);
    }
}
