#include "platform/Cp932.h"

#include <iconv.h>

#include <cerrno>

#include "platform/Exception.h"

namespace pairlume {

namespace {

class TIconv {
public:
    TIconv(const char* To, const char* From) : FHandle(iconv_open(To, From))
    {
        if (FHandle == reinterpret_cast<iconv_t>(-1))
            throw Exception(Format("文字コード %s から %s への変換が利用できません", From, To));
    }
    ~TIconv() { iconv_close(FHandle); }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;

    // Converts In; on a byte that cannot be converted either skips it
    // (SkipInvalid) or gives up. Returns whether every byte was converted.
    bool Convert(std::string_view In, std::string& Out, bool SkipInvalid)
    {
        iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
        Out.clear();
        bool Complete = true;
        char* InPtr = const_cast<char*>(In.data());
        size_t InLeft = In.size();
        char Buffer[16384];
        while (InLeft > 0) {
            char* OutPtr = Buffer;
            size_t OutLeft = sizeof(Buffer);
            const size_t R = iconv(FHandle, &InPtr, &InLeft, &OutPtr, &OutLeft);
            Out.append(Buffer, static_cast<size_t>(OutPtr - Buffer));
            if (R != static_cast<size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ, or EINVAL for a sequence cut short at the end.
            Complete = false;
            if (!SkipInvalid)
                return false;
            ++InPtr;
            --InLeft;
        }
        char* OutPtr = Buffer;
        size_t OutLeft = sizeof(Buffer);
        iconv(FHandle, nullptr, nullptr, &OutPtr, &OutLeft);
        Out.append(Buffer, static_cast<size_t>(OutPtr - Buffer));
        return Complete;
    }

private:
    iconv_t FHandle;
};

} // namespace

std::string Cp932ToUtf8(std::string_view Bytes, bool* Valid)
{
    TIconv Conv("UTF-8", "CP932");
    std::string Out;
    const bool Complete = Conv.Convert(Bytes, Out, true);
    if (Valid)
        *Valid = Complete;
    return Out;
}

bool Utf8ToCp932(std::string_view Text, std::string& Bytes)
{
    TIconv Conv("CP932", "UTF-8");
    if (!Conv.Convert(Text, Bytes, false))
        return false;
    std::string Back;
    TIconv Reverse("UTF-8", "CP932");
    return Reverse.Convert(Bytes, Back, false) && Back == Text;
}

} // namespace pairlume
