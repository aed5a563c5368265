// The program's own archive with one record header damaged at a time, the ways a copied or
// half-written program goes bad: a medium sought past the damage is refused with a message that
// names the sought medium and the damaged record; media newer than the damage still load.

#include "engine/resource/qndisk.h"
#include "engine/resource/qnstorage.h"
#include "engine/resource/qntempfile.h"
#include "engine/resource/storage_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kMusic = "media\\general\\sounds\\corvanetheme.wav";
constexpr const char* kAsteroid = "media\\natural\\meshes\\asteroid.gbm";
constexpr const char* kLogo = "media\\screens\\quennet\\textures\\logo.dds";
constexpr const char* kButton = "media\\screens\\common\\sounds\\button.wav";

struct Record {
    std::string name;
    std::int64_t start;     // the back-link's offset
    std::int64_t contents;  // the first stored byte
    std::uint32_t stored;
};

class MediaDamage : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("corvane_damage_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        copy_ = (dir_ / "media.qns").string();
        fs::copy_file(CORVANE_MEDIA_ARCHIVE, copy_);
        original_ = Read(copy_);
        QNSTORAGE s;
        s.Open(copy_.c_str());
        for (bool more = s.FirstEntry(); more; more = s.NextEntry())
            records_.push_back({s.EntryName().Text(),
                                s.ContentsPosition() - std::int64_t(s.EntryName().Length()) - storage_format::kHeaderSize,
                                s.ContentsPosition(), s.StoredSize()});
        s.Close();
    }
    void TearDown() override
    {
        QNSTORAGE::SetArchive(nullptr);
        QNDISK::RemoveTempFolder();
        fs::remove_all(dir_);
    }

    static std::vector<std::uint8_t> Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    const Record& At(const char* name) const
    {
        for (const Record& r : records_)
            if (r.name == name)
                return r;
        ADD_FAILURE() << name << " is not in the archive";
        return records_.front();
    }
    // The record written just after `name`: the one whose back-link leads to it.
    const Record& Newer(const char* name) const
    {
        for (std::size_t i = 1; i < records_.size(); ++i)
            if (records_[i].name == name)
                return records_[i - 1];
        ADD_FAILURE() << name << " has no newer record";
        return records_.front();
    }

    // Writes the archive with `damage` applied to a fresh copy of its bytes.
    void Damage(const std::function<void(std::vector<std::uint8_t>&)>& damage)
    {
        std::vector<std::uint8_t> bytes = original_;
        damage(bytes);
        std::ofstream(copy_, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        QNSTORAGE::SetArchive(copy_.c_str());
    }

    // What asking for `medium` raises ("" when a copy is made).
    std::string Seek(const char* medium)
    {
        QNTEMPFILE temp;
        try {
            QNDISK::MakeTempFile(temp, QNSTRING(medium), true);
        } catch (const QNSTORAGE::EXC& e) {
            return e.what();
        }
        return temp.Missing() ? "no copy" : "";
    }

    std::string Refusal(const char* medium, const std::string& record) const
    {
        return RefusalStart(medium, record) + ").";
    }
    std::string RefusalStart(const char* medium, const std::string& record) const
    {
        return std::string("Unable to read '") + medium + "' from the archive. Storage file '" + copy_ +
               "' is damaged (" + record;
    }

    fs::path dir_;
    std::string copy_;
    std::vector<std::uint8_t> original_;
    std::vector<Record> records_;  // newest first
};

void Put(std::vector<std::uint8_t>& bytes, std::int64_t at, std::uint32_t value)
{
    storage_format::Put32(bytes.data() + at, value);
}

}  // namespace

TEST_F(MediaDamage, EachDamagedHeaderNamesTheRecordBesideTheSoughtMedium)
{
    // The search runs from the newest record back: the music lies behind every damaged record
    // below, the button sound in front of all but the last.
    ASSERT_LT(&At(kButton) - &records_[0], &At(kLogo) - &records_[0]);
    ASSERT_LT(&At(kLogo) - &records_[0], &At(kAsteroid) - &records_[0]);
    ASSERT_LT(&At(kAsteroid) - &records_[0], &At(kMusic) - &records_[0]);

    const Record logo = At(kLogo);
    Damage([&](auto& b) { Put(b, logo.start + 8, logo.stored + 7); });
    EXPECT_EQ(Seek(kMusic), Refusal(kMusic, std::string("record '") + kLogo + "': stored size does not fit the record"));
    EXPECT_EQ(Seek(kButton), "") << "a medium newer than the damage still loads";

    const Record asteroid = At(kAsteroid);
    Damage([&](auto& b) { Put(b, asteroid.start + 12, storage_format::kFlagGzip | storage_format::kFlagFolder); });
    EXPECT_EQ(Seek(kMusic), Refusal(kMusic, std::string("record '") + kAsteroid + "': folder record holds data"));
    EXPECT_EQ(Seek(kLogo), "");

    Damage([&](auto& b) { Put(b, logo.start + 8, 0xFFFFFFFFu); });
    EXPECT_EQ(Seek(kMusic), Refusal(kMusic, std::string("record '") + kLogo + "': record beyond the end of the file"));

    // A back-link with its top byte flipped points before the file; one with its low byte
    // flipped leads into another record, whose bytes are no header.
    Damage([&](auto& b) { b[std::size_t(asteroid.start + 3)] ^= 0xFF; });
    EXPECT_EQ(Seek(kMusic), Refusal(kMusic, std::string("record '") + kAsteroid + "': bad back-link"));
    Damage([&](auto& b) { b[std::size_t(asteroid.start)] ^= 0xFF; });
    const std::string low = Seek(kMusic);
    EXPECT_EQ(low.rfind(RefusalStart(kMusic, std::string("the record before '") + kAsteroid + "': "), 0), 0u) << low;

    // A 4 KiB block of the music's compressed bytes copied over the logo's header and contents.
    ASSERT_GT(logo.contents + logo.stored - logo.start, 4096);
    const Record music = At(kMusic);
    Damage([&](auto& b) {
        std::copy(original_.begin() + music.contents + 100000, original_.begin() + music.contents + 100000 + 4096,
                  b.begin() + logo.start);
    });
    const std::string block = Seek(kMusic);
    EXPECT_EQ(block.rfind(RefusalStart(kMusic, "the record before '" + Newer(kLogo).name + "': "), 0), 0u) << block;
    EXPECT_EQ(Seek(kButton), "");
}
