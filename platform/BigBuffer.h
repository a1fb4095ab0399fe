#pragma once
// Memory for a text or a table of up to a few hundred MiB that is filled
// piece by piece. It starts zero-filled, and a large one comes straight from
// the system, so pages are only paid for when first written: a table sized
// for the worst case costs nothing where it stays empty. Large blocks also
// ask for huge pages, which a virtual machine maps several times faster than
// ordinary ones.
#include <cstddef>

namespace pairlume {

class TBigBuffer {
public:
    TBigBuffer() = default;
    // Size zero-filled bytes; raises std::bad_alloc when there is no memory.
    explicit TBigBuffer(size_t Size);
    ~TBigBuffer();
    TBigBuffer(TBigBuffer&& Other) noexcept;
    TBigBuffer& operator=(TBigBuffer&& Other) noexcept;
    TBigBuffer(const TBigBuffer&) = delete;
    TBigBuffer& operator=(const TBigBuffer&) = delete;

    char* Data() const { return FData; }
    size_t Size() const { return FSize; }

    // Gives the whole pages outside [Begin, Begin + Size) back to the system,
    // address space included; the range must lie in the buffer. Data() then
    // starts at the first page kept. A block from the heap stays as it is.
    void Keep(const char* Begin, size_t Size);

private:
    void Release();

    char* FData = nullptr;
    size_t FSize = 0;
    // Whether the block is a mapping of its own rather than from the heap;
    // then FMap and FMapSize are what is still mapped.
    bool FMapped = false;
    void* FMap = nullptr;
    size_t FMapSize = 0;
};

} // namespace pairlume
