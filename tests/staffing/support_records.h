#pragma once
// Writes staffing and personnel records straight into the data files of
// the working directory, through the access objects of a context of its
// own, for the staffing tests. Texts are given in UTF-8.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dictionary/layout.h"
#include "dictionary/records/records.h"
#include "platform/files/thread_context.h"

namespace staffing_test {

struct Post {
    int64_t numo = 0;
    std::string name;  // UTF-8, trimmed
    int kol = 0;
    int kolv = 0;
};

class Records {
public:
    Records();
    ~Records();

    // A numbered subdivision / department, as the forms reserve them;
    // returns the number it got.
    int64_t subdivision(const std::string& name);
    // Many subdivisions at once, numbered in their order with the file kept
    // open; returns the number of the first.
    int64_t subdivisions(const std::vector<std::string>& names);
    int64_t department(int64_t bolNum, const std::string& name);
    void post(int64_t numo, const std::string& name, int kol, int kolv = 0);
    // A card with the given number; dismissed: a dismissal date.
    void employee(int64_t num, bool dismissed = false, bool partTime = false);
    void appointment(int64_t num, int64_t numo, const std::string& post, bool current = true);
    // A name of the post dictionary.
    void dolgnost(const std::string& name);

    // Every record of the file, in physical order.
    std::vector<Post> posts();
    int count(norvala::dict::FileId file);

private:
    void insert(norvala::dict::FileId file, const void* image, std::size_t size);
    std::unique_ptr<norvala::files::ThreadContext> context_;
};

std::string cp1251(const std::string& utf8);
std::string utf8(const std::string& cp1251);

}  // namespace staffing_test
