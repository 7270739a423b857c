#pragma once
// Fixtures that write many records write them in one transaction of the
// engine: one commit for all of them instead of one per record.
//
//   testing::inOneTransaction(ctx, dict::FileId::Prof, [&] {
//       for (...) source.insert();
//   });
#include <functional>
#include <stdexcept>
#include <string>

#include "dictionary/access.h"

namespace norvala::testing {

inline void inOneTransaction(files::ThreadContext& ctx, dict::FileId file, const std::function<void()>& write) {
    dict::FileAccess& a = dict::access(file);
    a.open(ctx);
    if (a.use(ctx) != dict::Level::Benign) throw std::runtime_error("cannot open the file");
    files::DataFile& f = a.file(ctx);
    if (f.lock(2) != 0) throw std::runtime_error("cannot lock the file: " + f.errorText());
    if (f.logout() != 0) {
        f.unlock();
        throw std::runtime_error("cannot start the transaction: " + f.errorText());
    }
    write();
    const int e = f.commit();
    f.unlock();
    a.close(ctx);
    if (e != 0) throw std::runtime_error("cannot commit: " + f.errorText());
}

}  // namespace norvala::testing
