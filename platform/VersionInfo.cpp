/*
 * Finds a named section in a 64-bit little-endian ELF file and reads the path and value pairs
 * stored in it. FindSection goes from the ELF header to the section table, then to the table of
 * section names, and copies out the section whose name matches. VerQueryValue walks such a block
 * in memory, and MakeVersionInfoBlock writes the same layout, so the two must change together.
 */
#include "platform/VersionInfo.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <fstream>

namespace pairlume {

namespace {

// Block layout: the magic, then entries of (u32 length, path bytes, u32
// length, value bytes), little-endian, up to the end of the block.
const char Magic[8] = {'P', 'L', 'V', 'I', '1', 0, 0, 0};

bool ReadAt(std::ifstream& In, std::uint64_t Offset, void* Buffer, std::size_t Size)
{
    // A failed read leaves the stream's error bits set, and the next read would then do nothing.
    In.clear();
    In.seekg(std::streamoff(Offset));
    In.read(static_cast<char*>(Buffer), std::streamsize(Size));
    return In.good() || (In.eof() && std::size_t(In.gcount()) == Size);
}

// Finds the version section of an ELF file; every offset is checked against
// the file's size, since any file can be named.
bool FindSection(const std::string& FileName, std::vector<std::uint8_t>* Out, std::uint32_t* Size)
{
    std::ifstream In(FileName, std::ios::binary);
    if (!In)
        return false;
    In.seekg(0, std::ios::end);
    // tellg gives -1 on failure; it becomes size 0, which the header check below refuses.
    const auto FileSize = std::uint64_t(std::max<std::streamoff>(In.tellg(), 0));
    Elf64_Ehdr H;
    if (FileSize < sizeof H || !ReadAt(In, 0, &H, sizeof H))
        return false;
    if (std::memcmp(H.e_ident, ELFMAG, SELFMAG) != 0 || H.e_ident[EI_CLASS] != ELFCLASS64 ||
        H.e_ident[EI_DATA] != ELFDATA2LSB || H.e_shentsize != sizeof(Elf64_Shdr) || H.e_shnum == 0 ||
        H.e_shstrndx >= H.e_shnum)
        return false;
    // Comparing with what is left after the offset avoids a sum of offset and size that could wrap
    // past 64 bits.
    if (H.e_shoff > FileSize || std::uint64_t(H.e_shnum) * sizeof(Elf64_Shdr) > FileSize - H.e_shoff)
        return false;
    std::vector<Elf64_Shdr> Sections(H.e_shnum);
    if (!ReadAt(In, H.e_shoff, Sections.data(), Sections.size() * sizeof(Elf64_Shdr)))
        return false;
    const Elf64_Shdr& Names = Sections[H.e_shstrndx];
    if (Names.sh_offset > FileSize || Names.sh_size > FileSize - Names.sh_offset || Names.sh_size > (1u << 24))
        return false;
    // The extra zero byte ends the last name even when the table does not, so strlen below stays
    // inside the buffer.
    std::vector<char> NameTable(Names.sh_size + 1, 0);
    if (!ReadAt(In, Names.sh_offset, NameTable.data(), Names.sh_size))
        return false;
    const std::size_t Wanted = std::strlen(VersionSectionName);
    for (const Elf64_Shdr& S : Sections) {
        // A NOBITS section takes up no room in the file, so it has no bytes to read.
        if (S.sh_name >= Names.sh_size || S.sh_type == SHT_NOBITS)
            continue;
        const char* Name = NameTable.data() + S.sh_name;
        if (std::strlen(Name) != Wanted || std::memcmp(Name, VersionSectionName, Wanted) != 0)
            continue;
        // The first section of that name decides: when it is out of bounds, above 1 MiB or shorter
        // than the magic, the search ends.
        if (S.sh_offset > FileSize || S.sh_size > FileSize - S.sh_offset || S.sh_size > (1u << 20) ||
            S.sh_size < sizeof Magic)
            return false;
        if (Size)
            *Size = std::uint32_t(S.sh_size);
        if (Out) {
            Out->resize(S.sh_size);
            if (!ReadAt(In, S.sh_offset, Out->data(), S.sh_size))
                return false;
            if (std::memcmp(Out->data(), Magic, sizeof Magic) != 0)
                return false;
        }
        return true;
    }
    return false;
}

// The top byte is widened to unsigned first, since as an int it could be shifted into the sign
// bit.
std::uint32_t U32(const std::uint8_t* P) { return P[0] | (P[1] << 8) | (P[2] << 16) | (std::uint32_t(P[3]) << 24); }

void PutU32(std::vector<std::uint8_t>& B, std::uint32_t V)
{
    for (int I = 0; I < 4; ++I)
        B.push_back(std::uint8_t(V >> (8 * I)));
}

} // namespace

std::uint32_t GetFileVersionInfoSize(const std::string& FileName)
{
    std::vector<std::uint8_t> Block;
    return FindSection(FileName, &Block, nullptr) ? std::uint32_t(Block.size()) : 0;
}

std::vector<std::uint8_t> GetFileVersionInfo(const std::string& FileName)
{
    std::vector<std::uint8_t> Block;
    // FindSection can fail after it has filled Block, for instance on a wrong magic, so the
    // leftovers are dropped.
    if (!FindSection(FileName, &Block, nullptr))
        Block.clear();
    return Block;
}

bool VerQueryValue(const std::vector<std::uint8_t>& Block, const std::string& SubBlock, std::string& Value)
{
    if (Block.size() < sizeof Magic || std::memcmp(Block.data(), Magic, sizeof Magic) != 0)
        return false;
    std::size_t Pos = sizeof Magic;
    // Pos never passes the block's size, so the subtraction cannot wrap.
    while (Block.size() - Pos >= 4) {
        const std::uint32_t PathLength = U32(&Block[Pos]);
        Pos += 4;
        if (PathLength > Block.size() - Pos)
            return false;
        const std::string Path(reinterpret_cast<const char*>(&Block[Pos]), PathLength);
        Pos += PathLength;
        if (Block.size() - Pos < 4)
            return false;
        const std::uint32_t ValueLength = U32(&Block[Pos]);
        Pos += 4;
        if (ValueLength > Block.size() - Pos)
            return false;
        // With duplicate paths the first entry wins. Value is left untouched when none matches.
        if (Path == SubBlock) {
            Value.assign(reinterpret_cast<const char*>(&Block[Pos]), ValueLength);
            return true;
        }
        Pos += ValueLength;
    }
    return false;
}

// Nothing is padded: the single pair "A" and "xy" takes 4 + 1 + 4 + 2 = 11 bytes after the 8 of
// the magic.
std::vector<std::uint8_t> MakeVersionInfoBlock(const std::vector<std::pair<std::string, std::string>>& Entries)
{
    std::vector<std::uint8_t> B(std::begin(Magic), std::end(Magic));
    for (const auto& [Path, Value] : Entries) {
        PutU32(B, std::uint32_t(Path.size()));
        B.insert(B.end(), Path.begin(), Path.end());
        PutU32(B, std::uint32_t(Value.size()));
        B.insert(B.end(), Value.begin(), Value.end());
    }
    return B;
}

} // namespace pairlume
