/*
 * Owns a zero-filled block that calloc supplies when small and an anonymous mapping of its own
 * when large. FMapped records which applies, and trimming and freeing both branch on it. Moving
 * hands over all five fields and leaves the source empty, so each block has one owner. Keep
 * narrows a mapping, and Release later unmaps only what remains.
 */
#include "platform/BigBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace pairlume {

namespace {

// Below this the heap is cheaper than a mapping of its own.
constexpr size_t MapFrom = size_t(1) << 20;
constexpr size_t HugePage = size_t(2) << 20;

} // namespace

TBigBuffer::TBigBuffer(size_t Size) : FSize(Size)
{
    if (Size == 0)
        return;
    if (Size < MapFrom) {
        FData = static_cast<char*>(std::calloc(Size, 1));
        if (!FData)
            throw std::bad_alloc();
        return;
    }
    // Huge pages only cover whole aligned 2 MiB pieces: map one piece more
    // and start at the first boundary. The kernel fills the mapping with
    // zeros as it is touched.
    if (Size > SIZE_MAX - 2 * HugePage)
        throw std::bad_alloc();
    // Rounds up to whole huge pages and adds a spare: 3 MiB becomes 4 + 2 = 6 MiB. Reaching the
    // boundary skips less than the spare, so the rounded size still fits behind it.
    const size_t Length = (Size + HugePage - 1) / HugePage * HugePage + HugePage;
    void* const Map = ::mmap(nullptr, Length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Map == MAP_FAILED)
        throw std::bad_alloc();
    FMapped = true;
    FMap = Map;
    FMapSize = Length;
    const std::uintptr_t Start = (reinterpret_cast<std::uintptr_t>(Map) + HugePage - 1) & ~(HugePage - 1);
    FData = reinterpret_cast<char*>(Start);
    // Only a hint: without huge pages the block works the same, more slowly.
    ::madvise(FData, Length - HugePage, MADV_HUGEPAGE);
}

TBigBuffer::~TBigBuffer()
{
    Release();
}

TBigBuffer::TBigBuffer(TBigBuffer&& Other) noexcept
    : FData(std::exchange(Other.FData, nullptr)), FSize(std::exchange(Other.FSize, 0)),
      FMapped(std::exchange(Other.FMapped, false)), FMap(std::exchange(Other.FMap, nullptr)), FMapSize(std::exchange(Other.FMapSize, 0))
{
}

TBigBuffer& TBigBuffer::operator=(TBigBuffer&& Other) noexcept
{
    if (this != &Other) {
        // The old block must go first, since the next lines overwrite the pointers needed to free
        // it.
        Release();
        FData = std::exchange(Other.FData, nullptr);
        FSize = std::exchange(Other.FSize, 0);
        FMapped = std::exchange(Other.FMapped, false);
        FMap = std::exchange(Other.FMap, nullptr);
        FMapSize = std::exchange(Other.FMapSize, 0);
    }
    return *this;
}

void TBigBuffer::Keep(const char* Begin, size_t Size)
{
    if (!FMapped)
        return;
    const std::uintptr_t Page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t MapStart = reinterpret_cast<std::uintptr_t>(FMap);
    const std::uintptr_t MapEnd = MapStart + FMapSize;
    // Low rounds down and High up, so partly covered pages survive whole: with 4096-byte pages,
    // 100 bytes at offset 5000 keep 4096 to 8192.
    const std::uintptr_t Low = reinterpret_cast<std::uintptr_t>(Begin) / Page * Page;
    const std::uintptr_t High = Size == 0 ? Low : (reinterpret_cast<std::uintptr_t>(Begin) + Size + Page - 1) / Page * Page;
    if (Low > MapStart)
        ::munmap(FMap, Low - MapStart);
    if (MapEnd > High)
        ::munmap(reinterpret_cast<void*>(High), MapEnd - High);
    // FMapped stays true even when nothing is left; the zero FMapSize then makes Release skip the
    // unmapping.
    FMap = reinterpret_cast<void*>(Low);
    FMapSize = High - Low;
    FData = FMapSize == 0 ? nullptr : static_cast<char*>(FMap);
    FSize = FMapSize;
}

void TBigBuffer::Release()
{
    if (!FMapped)
        std::free(FData);
    else if (FMapSize != 0)
        ::munmap(FMap, FMapSize);
    FData = nullptr;
    FSize = 0;
    FMapped = false;
    FMap = nullptr;
    FMapSize = 0;
}

} // namespace pairlume
