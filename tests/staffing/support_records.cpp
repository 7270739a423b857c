/*
 * Puts test records into the staffing and personnel files and reads them back, through one context
 * that lives as long as the Records object. A call opens the file it works on and closes it when
 * done. Records numbered by the file are primed first and the primed record is then overwritten;
 * the others carry the caller's keys and go in through a plain insert. Names turn from UTF-8 into
 * CP1251 on the way in and back again in posts(). A failed prime, update or insert throws
 * std::runtime_error, which ends the test that asked for it.
 */
#include "tests/staffing/support_records.h"

#include <cstring>
#include <stdexcept>

#include "base/codepage.h"
#include "dictionary/access.h"
#include "dictionary/field_access.h"
#include "dictionary/keys.h"
#include "tests/support/transaction.h"

namespace staffing_test {

using namespace norvala;
using dict::FileId;

std::string cp1251(const std::string& text) { return base::utf8ToCp1251(text); }
std::string utf8(const std::string& text) { return base::cp1251ToUtf8(text); }

Records::Records() : context_(std::make_unique<files::ThreadContext>("Records")) {}
Records::~Records() = default;

namespace {

// The whole buffer is replaced, the number given by priming included, so the caller must set that
// number in r again. It is an update because the primed record already exists.
template <class R>
void writeOver(files::ThreadContext& ctx, const R& r) {
    dict::FileAccess& a = dict::access(R::fileId);
    std::memcpy(a.buffer(ctx), &r, sizeof r);
    if (a.update(ctx) != dict::Level::Benign) throw std::runtime_error("update failed");
}

// Primes a numbered record and returns the number it got (the buffer then
// holds the primed record).
int64_t primed(files::ThreadContext& ctx, FileId id) {
    dict::FileAccess& a = dict::access(id);
    if (a.primeForInsert(ctx) != dict::Level::Benign) throw std::runtime_error("prime failed");
    // autoNumberKey counts keys from 1 and the key list from 0, hence the minus one. The number is
    // read from that key's first component.
    const dict::KeyDesc& k = *dict::keysOf(id)[std::size_t(dict::autoNumberKey(id) - 1)];
    return std::stoll(dict::fieldText(dict::layout(id), a.buffer(ctx), k.components.front()));
}

}  // namespace

void Records::insert(FileId file, const void* image, std::size_t size) {
    dict::FileAccess& a = dict::access(file);
    a.open(*context_);
    std::memcpy(a.buffer(*context_), image, size);
    const dict::Level l = a.insert(*context_);
    // Closed before the level is checked, so a refused insert does not leave the file open.
    a.close(*context_);
    if (l != dict::Level::Benign) throw std::runtime_error("insert failed");
}

int64_t Records::subdivision(const std::string& name) {
    dict::FileAccess& a = dict::access(FileId::Bolnica);
    a.open(*context_);
    const int64_t n = primed(*context_, FileId::Bolnica);
    dict::BolnicaRecord r;
    r.num.set(n);
    r.nom.assign(cp1251(name));
    writeOver(*context_, r);
    a.close(*context_);
    return n;
}

int64_t Records::subdivisions(const std::vector<std::string>& names) {
    // With no names nothing is opened or primed, and 0 stands for no first number.
    if (names.empty()) return 0;
    dict::FileAccess& a = dict::access(FileId::Bolnica);
    a.open(*context_);
    const int64_t first = primed(*context_, FileId::Bolnica);
    testing::inOneTransaction(*context_, FileId::Bolnica, [&] {
        for (std::size_t i = 0; i < names.size(); ++i) {
            dict::BolnicaRecord r;
            r.num.set(first + int64_t(i));
            r.nom.assign(cp1251(names[i]));
            // Only the first record was primed, so it is updated and the rest are inserted with
            // numbers counted on from it: three names with first = 5 update 5, then insert 6 and
            // 7.
            if (i == 0) {
                writeOver(*context_, r);
                continue;
            }
            std::memcpy(a.buffer(*context_), &r, sizeof r);
            if (a.insert(*context_) != dict::Level::Benign) throw std::runtime_error("insert failed");
        }
    });
    a.close(*context_);
    return first;
}

int64_t Records::department(int64_t bolNum, const std::string& name) {
    dict::FileAccess& a = dict::access(FileId::Otdeleni);
    a.open(*context_);
    const int64_t n = primed(*context_, FileId::Otdeleni);
    dict::OtdeleniRecord r;
    r.num.set(bolNum);
    r.numo.set(n);
    r.nom.assign(cp1251(name));
    writeOver(*context_, r);
    a.close(*context_);
    return n;
}

void Records::post(int64_t numo, const std::string& name, int kol, int kolv) {
    dict::PosttRecord r;
    r.numo.set(numo);
    r.nom.assign(cp1251(name));
    // Each rate is stored in one byte: 0 to 255 are kept as given, while 256 would become 0.
    r.kol = uint8_t(kol);
    r.kolv = uint8_t(kolv);
    insert(FileId::Postt, &r, sizeof r);
}

void Records::employee(int64_t num, bool dismissed, bool partTime) {
    dict::KartaRecord r{};
    r.num.set(num);
    r.fam.assign(cp1251("Сотрудник" + std::to_string(num)));
    if (dismissed) r.data_uvol.setDayNumber(dayNumber(1, 3, 2025));
    r.sovmestitel = partTime ? 1 : 0;
    insert(FileId::Karta, &r, sizeof r);
}

void Records::appointment(int64_t num, int64_t numo, const std::string& post, bool current) {
    dict::RabotaRecord r{};
    r.num.set(num);
    // A current appointment is dated 2024 and an earlier one 2020, so one employee can have both,
    // on different dates.
    r.data.setDayNumber(dayNumber(current ? 10 : 1, 1, current ? 2024 : 2020));
    r.numo.set(numo);
    r.dolgnost.assign(cp1251(post));
    r.ind = current ? 1 : 0;
    insert(FileId::Rabota, &r, sizeof r);
}

void Records::dolgnost(const std::string& name) {
    dict::DolgnostRecord r;
    r.nom.assign(cp1251(name));
    insert(FileId::Dolgnost, &r, sizeof r);
}

std::vector<Post> Records::posts() {
    dict::FileAccess& a = dict::access(FileId::Postt);
    a.open(*context_);
    std::vector<Post> out;
    auto v = a.view(*context_, 0);
    v->rewind();
    while (v->next()) {
        dict::PosttRecord r;
        // The row image is copied byte for byte, so the record's layout must match the file's.
        std::memcpy(&r, v->row().image.data(), sizeof r);
        out.push_back({r.numo.value(), utf8(r.nom.str()), r.kol, r.kolv});
    }
    a.close(*context_);
    return out;
}

int Records::count(FileId file) {
    dict::FileAccess& a = dict::access(file);
    a.open(*context_);
    a.use(*context_);
    const int n = int(a.file(*context_).records());
    a.close(*context_);
    return n;
}

}  // namespace staffing_test
