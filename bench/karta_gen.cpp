// The card generator: Russian surnames, names and patronymics in their male
// and female forms, hospital posts and professions, subdivisions and
// departments, addresses, documents and dates, all in code page 1251.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/karta.h"

namespace norvala::bench {

namespace {

// Turns an employee number into a filled card image by drawing entries from fixed word lists. Each
// list is converted to code page 1251 once, on first use, and then kept in a function-local static
// that all generators share. KartaGenerator::make seeds a Draw from the seed and the number, then
// takes field after field from that one stream, so a card depends on no earlier card. The order
// and number of draws are part of the result: an added, removed or moved draw changes the fields
// drawn after it. KartaGenerator::surname uses the same surname list with a stream of its own.
std::vector<std::string> cp(std::initializer_list<const char*> utf8) {
    std::vector<std::string> out;
    out.reserve(utf8.size());
    for (const char* s : utf8) out.push_back(toCp1251(s));
    return out;
}

// Surnames in the male form; the female form adds "а" (or turns "ий" into "ая").
const std::vector<std::string>& surnamesMale() {
    // Built on the first call and never changed, so references handed out by Draw::pick stay
    // valid. The draw is taken modulo the list's length, so adding or removing an entry changes
    // the surnames of existing cards, not just of new ones. A surname listed twice, such as
    // "Ефимов", is drawn about twice as often.
    static const auto v = cp({
        "Иванов", "Смирнов", "Кузнецов", "Попов", "Васильев", "Петров", "Соколов",
        "Михайлов", "Новиков", "Фёдоров", "Морозов", "Волков", "Алексеев", "Лебедев",
        "Семёнов", "Егоров", "Павлов", "Козлов", "Степанов", "Николаев", "Орлов",
        "Андреев", "Макаров", "Никитин", "Захаров", "Зайцев", "Соловьёв", "Борисов",
        "Яковлев", "Григорьев", "Романов", "Воробьёв", "Сергеев", "Кузьмин", "Фролов",
        "Александров", "Дмитриев", "Королёв", "Гусев", "Киселёв", "Ильин", "Максимов",
        "Поляков", "Сорокин", "Виноградов", "Ковалёв", "Белов", "Медведев", "Антонов",
        "Тарасов", "Жуков", "Баранов", "Филиппов", "Комаров", "Давыдов", "Беляев",
        "Герасимов", "Богданов", "Осипов", "Сидоров", "Матвеев", "Титов", "Марков",
        "Миронов", "Крылов", "Куликов", "Карпов", "Власов", "Мельников", "Денисов",
        "Гаврилов", "Тихонов", "Казаков", "Афанасьев", "Данилов", "Савельев", "Тимофеев",
        "Фомин", "Чернов", "Абрамов", "Мартынов", "Ефимов", "Федотов", "Щербаков",
        "Назаров", "Калинин", "Исаев", "Чернышёв", "Быков", "Маслов", "Родионов",
        "Коновалов", "Лазарев", "Воронин", "Климов", "Филатов", "Пономарёв", "Голубев",
        "Кудрявцев", "Прохоров", "Наумов", "Потапов", "Журавлёв", "Овчинников", "Трофимов",
        "Леонов", "Соболев", "Ермаков", "Колесников", "Гончаров", "Емельянов", "Никифоров",
        "Грачёв", "Котов", "Гришин", "Ефремов", "Архипов", "Громов", "Кириллов", "Малышев",
        "Панов", "Моисеев", "Румянцев", "Акимов", "Кондратьев", "Бирюков", "Горбунов",
        "Анисимов", "Ерёмин", "Тихомиров", "Галкин", "Лукьянов", "Михеев", "Скворцов",
        "Юдин", "Белоусов", "Нестеров", "Симонов", "Прокофьев", "Харитонов", "Князев",
        "Цветков", "Левин", "Митрофанов", "Воронов", "Аксёнов", "Софронов", "Мальцев",
        "Логинов", "Горшков", "Савин", "Краснов", "Майоров", "Демидов", "Елисеев",
        "Рыбаков", "Сафонов", "Плотников", "Дёмин", "Хохлов", "Фадеев", "Молчанов",
        "Игнатов", "Литвинов", "Ершов", "Ушаков", "Дементьев", "Рябов", "Мухин",
        "Калашников", "Леонтьев", "Лобанов", "Кузин", "Корнилов", "Евдокимов", "Бородин",
        "Платонов", "Некрасов", "Балашов", "Бобров", "Жданов", "Блинов", "Игнатьев",
        "Коротков", "Муравьёв", "Крюков", "Беляков", "Богомолов", "Дроздов", "Лавров",
        "Зуев", "Петухов", "Ларин", "Никулин", "Серов", "Терентьев", "Зотов", "Устинов",
        "Фокин", "Самойлов", "Константинов", "Сахаров", "Шишкин", "Самсонов", "Черкасов",
        "Чистяков", "Носов", "Спиридонов", "Карасёв", "Авдеев", "Воронцов", "Зверев",
        "Владимиров", "Селезнёв", "Нечаев", "Кудряшов", "Седов", "Фирсов", "Андрианов",
        "Панин", "Головин", "Терехов", "Ульянов", "Шестаков", "Агеев", "Никонов",
        "Селиванов", "Баженов", "Гордеев", "Кожевников", "Пахомов", "Зимин", "Костин",
        "Широков", "Филимонов", "Ларионов", "Овсянников", "Сазонов", "Суворов", "Нефёдов",
        "Корнилов", "Любимов", "Львов", "Горбачёв", "Копылов", "Лукин", "Токарев",
        "Кулешов", "Шилов", "Большаков", "Панкратов", "Родин", "Шаповалов", "Покровский",
        "Бочаров", "Никольский", "Маркин", "Горелов", "Агафонов", "Березин", "Ермолаев",
        "Зубков", "Куприянов", "Трифонов", "Масленников", "Круглов", "Третьяков",
        "Колосов", "Рожков", "Артамонов", "Шмелёв", "Лаптев", "Лапшин", "Фёдоров",
        "Зыков", "Ефимов", "Соловьёв", "Кравцов", "Хомяков", "Лыков", "Рудаков",
    });
    return v;
}

const std::vector<std::string>& namesMale() {
    // The male and female lists are separate because first names have no common rule for forming
    // one from the other, unlike the surnames. make draws from one of the two, which costs a
    // single draw either way.
    static const auto v = cp({"Александр", "Алексей", "Андрей", "Анатолий", "Борис", "Вадим",
                              "Валентин", "Валерий", "Василий", "Виктор", "Владимир",
                              "Вячеслав", "Геннадий", "Георгий", "Григорий", "Дмитрий",
                              "Евгений", "Егор", "Иван", "Игорь", "Илья", "Кирилл",
                              "Константин", "Леонид", "Максим", "Михаил", "Николай", "Олег",
                              "Павел", "Пётр", "Роман", "Сергей", "Станислав", "Степан",
                              "Юрий", "Ярослав", "Фёдор", "Тимур", "Артём", "Денис"});
    return v;
}

const std::vector<std::string>& namesFemale() {
    static const auto v = cp({"Александра", "Алла", "Анастасия", "Анна", "Валентина",
                              "Валерия", "Вера", "Виктория", "Галина", "Дарья", "Екатерина",
                              "Елена", "Жанна", "Зинаида", "Зоя", "Инна", "Ирина", "Клавдия",
                              "Лариса", "Лидия", "Любовь", "Людмила", "Маргарита", "Марина",
                              "Мария", "Надежда", "Наталья", "Нина", "Оксана", "Ольга",
                              "Полина", "Раиса", "Светлана", "Софья", "Тамара", "Татьяна",
                              "Юлия", "Яна", "Алёна", "Ксения"});
    return v;
}

// Patronymic stems: male adds "ович"/"евич", female "овна"/"евна".
struct Stem {
    // Both members hold the complete word in UTF-8, not a stem to be extended, so irregular pairs
    // need no rule.
    const char* male;
    const char* female;
};
// Returns the pairs already converted, male form first. Keeping both forms in one entry lets make
// draw once and then choose the form by sex.
const std::vector<std::pair<std::string, std::string>>& patronymics() {
    // The lambda runs once, when the static is initialised, so the conversion is not repeated for
    // each card.
    static const auto v = [] {
        const Stem stems[] = {
            {"Александрович", "Александровна"}, {"Алексеевич", "Алексеевна"},
            {"Андреевич", "Андреевна"},         {"Анатольевич", "Анатольевна"},
            {"Борисович", "Борисовна"},         {"Валентинович", "Валентиновна"},
            {"Васильевич", "Васильевна"},       {"Викторович", "Викторовна"},
            {"Владимирович", "Владимировна"},   {"Геннадьевич", "Геннадьевна"},
            {"Григорьевич", "Григорьевна"},     {"Дмитриевич", "Дмитриевна"},
            {"Евгеньевич", "Евгеньевна"},       {"Иванович", "Ивановна"},
            {"Игоревич", "Игоревна"},           {"Константинович", "Константиновна"},
            {"Леонидович", "Леонидовна"},       {"Михайлович", "Михайловна"},
            {"Николаевич", "Николаевна"},       {"Олегович", "Олеговна"},
            {"Павлович", "Павловна"},           {"Петрович", "Петровна"},
            {"Сергеевич", "Сергеевна"},         {"Степанович", "Степановна"},
            {"Юрьевич", "Юрьевна"},             {"Фёдорович", "Фёдоровна"},
        };
        std::vector<std::pair<std::string, std::string>> out;
        for (const Stem& s : stems) out.emplace_back(toCp1251(s.male), toCp1251(s.female));
        return out;
    }();
    return v;
}

// One job fills several fields of a card, so post, profession, code and form line stay consistent
// with each other. The texts are held in code page 1251.
struct Job {
    std::string post;
    // Goes into two of the PROF elements and, for cards with an appointment, into PROFF as well.
    // It is often shorter than the post: three kinds of nurse share "Медицинская сестра".
    std::string prof;
    std::string kod;
    // Also decides the education: make treats 4 to 93 as a doctor's line, so 90 gets higher
    // education and 100 does not. The value must fit the three digits of STR; the largest here is
    // 138.
    int str;  // line of form 17
};
const std::vector<Job>& jobs() {
    static const auto v = [] {
        // A plain-pointer twin of Job, so that the table below can be written in UTF-8 and
        // converted in one loop.
        struct J {
            const char* post;
            const char* prof;
            const char* kod;
            int str;
        };
        const J list[] = {
            {"Врач-терапевт участковый", "Врач-терапевт", "2211.01", 10},
            {"Врач-хирург", "Врач-хирург", "2211.14", 40},
            {"Врач-кардиолог", "Врач-кардиолог", "2211.05", 13},
            {"Врач-невролог", "Врач-невролог", "2211.08", 29},
            {"Врач-педиатр", "Врач-педиатр", "2211.11", 20},
            {"Врач-акушер-гинеколог", "Врач-акушер-гинеколог", "2211.02", 48},
            {"Врач-анестезиолог-реаниматолог", "Врач-анестезиолог-реаниматолог", "2211.03", 6},
            {"Врач-офтальмолог", "Врач-офтальмолог", "2211.10", 52},
            {"Врач-оториноларинголог", "Врач-оториноларинголог", "2211.09", 51},
            {"Врач-рентгенолог", "Врач-рентгенолог", "2211.12", 62},
            {"Врач клинической лабораторной диагностики", "Врач КЛД", "2211.06", 66},
            {"Заведующий отделением - врач-хирург", "Врач-хирург", "2211.14", 40},
            {"Провизор", "Провизор", "2262.01", 90},
            {"Медицинская сестра палатная", "Медицинская сестра", "3221.01", 112},
            {"Медицинская сестра процедурной", "Медицинская сестра", "3221.01", 112},
            {"Старшая медицинская сестра", "Медицинская сестра", "3221.01", 112},
            {"Операционная медицинская сестра", "Операционная медсестра", "3221.03", 114},
            {"Медицинская сестра-анестезист", "Медсестра-анестезист", "3221.02", 113},
            {"Фельдшер", "Фельдшер", "3256.01", 100},
            {"Акушерка", "Акушерка", "3222.01", 104},
            {"Лаборант", "Лаборант", "3212.01", 122},
            {"Рентгенолаборант", "Рентгенолаборант", "3211.01", 124},
            {"Фармацевт", "Фармацевт", "3213.01", 135},
            {"Санитар", "Санитар", "5321.01", 137},
            {"Младшая медицинская сестра по уходу за больными", "Младшая медсестра", "5321.02",
             137},
            {"Сестра-хозяйка", "Сестра-хозяйка", "5151.01", 138},
        };
        std::vector<Job> out;
        // The code is copied without conversion because its digits and dot are ASCII, which has
        // the same bytes in UTF-8 and code page 1251.
        for (const J& j : list)
            out.push_back({toCp1251(j.post), toCp1251(j.prof), j.kod, j.str});
        return out;
    }();
    return v;
}

// A subdivision with its own departments. make picks the place first and then a department from
// that place's list, so a card never pairs a department with a subdivision that does not list it.
struct Place {
    std::string strukt;
    // Must not be empty, because Draw::pick divides by the length of the list.
    std::vector<std::string> otd;
};
// A department name alone does not identify its subdivision: "Терапевтическое отделение" is listed
// under both "Стационар" and "Поликлиника".
const std::vector<Place>& places() {
    static const auto v = [] {
        std::vector<Place> out;
        out.push_back({toCp1251("Стационар"),
                       cp({"Терапевтическое отделение", "Хирургическое отделение",
                           "Кардиологическое отделение", "Неврологическое отделение",
                           "Отделение анестезиологии-реанимации", "Травматологическое отделение",
                           "Гинекологическое отделение", "Урологическое отделение"})});
        out.push_back({toCp1251("Поликлиника"),
                       cp({"Терапевтическое отделение", "Кабинет офтальмолога",
                           "Кабинет оториноларинголога", "Дневной стационар",
                           "Отделение профилактики"})});
        out.push_back({toCp1251("Детская поликлиника"),
                       cp({"Педиатрическое отделение", "Отделение организации медицинской помощи детям"})});
        out.push_back({toCp1251("Родильный дом"),
                       cp({"Родовое отделение", "Отделение патологии беременности",
                           "Отделение новорождённых"})});
        out.push_back({toCp1251("Параклинические службы"),
                       cp({"Клинико-диагностическая лаборатория", "Рентгеновское отделение",
                           "Отделение функциональной диагностики", "Аптека"})});
        out.push_back({toCp1251("Хозяйственная служба"),
                       cp({"Пищеблок", "Прачечная", "Гараж"})});
        return out;
    }();
    return v;
}

// Shared by the place of birth, the office that issued the passport and both addresses. Each use
// is a separate draw, so one card usually names several cities.
const std::vector<std::string>& cities() {
    static const auto v = cp({"г. Москва", "г. Тверь", "г. Ярославль", "г. Кострома",
                              "г. Владимир", "г. Рязань", "г. Тула", "г. Калуга", "г. Смоленск",
                              "г. Вологда", "г. Иваново", "г. Нижний Новгород", "г. Казань",
                              "г. Самара", "г. Саратов", "г. Воронеж", "г. Курск", "г. Орёл"});
    return v;
}

const std::vector<std::string>& streets() {
    static const auto v = cp({"ул. Ленина", "ул. Советская", "ул. Мира", "ул. Садовая",
                              "ул. Школьная", "ул. Молодёжная", "ул. Лесная", "ул. Гагарина",
                              "пр-т Победы", "ул. Пушкина", "ул. Чехова", "ул. Кирова",
                              "ул. Заводская", "ул. Набережная", "пер. Почтовый",
                              "ул. Первомайская", "ул. Октябрьская", "ул. Комсомольская"});
    return v;
}

const std::vector<std::string>& regions() {
    static const auto v = cp({"Тверская обл.", "Ярославская обл.", "Костромская обл.",
                              "Владимирская обл.", "Рязанская обл.", "Тульская обл.",
                              "Калужская обл.", "Смоленская обл.", "Вологодская обл.",
                              "Ивановская обл."});
    return v;
}

// The longest entry has 57 characters. In the one-byte code page that is 57 bytes, which fits the
// 60 bytes of one MESTO_UCHEBY element; check the length of anything added.
const std::vector<std::string>& schools() {
    static const auto v = cp({"Тверская государственная медицинская академия",
                              "Ярославская государственная медицинская академия",
                              "Первый Московский государственный медицинский университет",
                              "Смоленская государственная медицинская академия",
                              "Тверской медицинский колледж", "Ржевское медицинское училище",
                              "Кашинское медицинское училище", "Ярославский медицинский колледж"});
    return v;
}

// SplitMix64: a good, cheap, stateless mix for per-record draws.
uint64_t mix(uint64_t x) {
    // The added constant keeps zero from mapping to itself: without it, the shifts and
    // multiplications below would turn 0 into 0, and a stream that reached it would stay there.
    x += 0x9E3779B97F4A7C15ull;
    // Each step folds high bits into low ones and multiplies modulo 2^64; unsigned overflow is
    // well defined and intended here. Neighbouring inputs, such as consecutive card numbers,
    // therefore give unrelated outputs.
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A small random stream made by applying mix to its own last output. Two streams with the same
// seed give the same values in the same order, which is what makes cards repeatable. It is passed
// by reference to helpers so that their draws advance the caller's stream; a copy would repeat
// values.
class Draw {
public:
    explicit Draw(uint64_t seed) : state_(seed) {}
    // The new state is also the returned value, so the seed itself is never handed out.
    uint64_t next() { return state_ = mix(state_); }
    // Gives 0 to n - 1; n must not be zero, since the remainder would be undefined. The slight
    // bias of the remainder does not matter for lists this short against 64-bit draws.
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }
    // Both ends are included, and lo must not exceed hi. For range(1, 28) the span is 28, below
    // gives 0 to 27, and the result is 1 to 28.
    int range(int lo, int hi) { return lo + static_cast<int>(below(static_cast<size_t>(hi - lo + 1))); }
    // True for the first percent values out of 100: chance(25) holds for 0 to 24. It uses up one
    // draw whatever the outcome.
    bool chance(int percent) { return below(100) < static_cast<size_t>(percent); }
    // Returns a reference into the list, not a copy, so the list must outlive the use; it must
    // also have at least one entry.
    template <class T>
    const T& pick(const std::vector<T>& v) { return v[below(v.size())]; }

private:
    uint64_t state_;
};

// Works on code page 1251 text, where a letter is one byte, so the last two letters are the last
// two bytes. "Покровский" loses two bytes and gains "ая" to become "Покровская", while "Иванов"
// becomes "Иванова".
std::string femaleSurname(const std::string& male) {
    // "...ий" -> "...ая"; otherwise add "а".
    static const std::string ij = toCp1251("ий");
    static const std::string aja = toCp1251("ая");
    static const std::string a = toCp1251("а");
    // The length test comes first because size() - 2 would wrap round for a shorter string and
    // make compare throw.
    if (male.size() >= 2 && male.compare(male.size() - 2, 2, ij) == 0)
        return male.substr(0, male.size() - 2) + aja;
    return male + a;
}

// Returns exactly n digits as text. Leading zeros are kept, which suits document numbers that have
// a fixed width.
std::string digits(Draw& d, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + d.below(10)));
    return s;
}

// Days stop at 28 so that the date exists in any month, February included, without a calendar
// check. Both years are included in the range.
void putDateOf(uint8_t* rec, uint16_t off, Draw& d, int yearLo, int yearHi) {
    putDate(rec, off, d.range(1, 28), d.range(1, 12), d.range(yearLo, yearHi));
}

}  // namespace

// Counts list entries, not different surnames, so repeated ones are counted again.
size_t KartaGenerator::surnameCount() const { return surnamesMale().size(); }

std::string KartaGenerator::surname(uint64_t draw) const {
    // Multiplying by a large odd constant spreads small draw numbers over all 64 bits before they
    // meet the seed. The same draw number with the same seed gives the same surname.
    Draw d(mix(seed_ ^ (draw * 0x2545F4914F6CDD1Dull)));
    const std::string& m = d.pick(surnamesMale());
    // About 70 of 100 results are female forms, so scans start at names in the form that most
    // cards carry.
    return d.chance(70) ? femaleSurname(m) : m;
}

KartaImage KartaGenerator::make(uint32_t num) const {
    KartaImage img;
    uint8_t* r = img.data();
    // Text is blank when it holds spaces, so a text field that is skipped below already has its
    // empty value. The array has no defined content before this line. Decimals, dates and bytes
    // are then cleared to zero in the loop that follows, because spaces there would read as
    // numbers.
    std::memset(r, ' ', kKartaSize);
    // Non-text fields start at their zero value.
    for (const KartaField& f : kartaFields())
        if (f.kind != FieldKind::String) std::memset(r + f.offset, 0, f.size());

    // The stream depends on just the seed and the number, so cards can be made in any order, or by
    // separate processes, and still agree.
    Draw d(mix(seed_ + num));
    const bool male = d.chance(25);  // a hospital's staff is mostly women
    // The field holds seven digits, so num should not exceed 9999999.
    putDecimal(r, kar::NUM, 7, num);
    const std::string& fam = d.pick(surnamesMale());
    putString(r, kar::FAM, 20, male ? fam : femaleSurname(fam));
    // Only the chosen branch is evaluated, so either sex uses one draw here and the stream stays
    // in step.
    putString(r, kar::NOM, 20, male ? d.pick(namesMale()) : d.pick(namesFemale()));
    const auto& pat = d.pick(patronymics());
    putString(r, kar::PER, 20, male ? pat.first : pat.second);
    // Kept because later dates are derived from it. For a birth year of 1980 the passport date
    // falls in 2000 to 2002 and DATD in 1999 to 2005.
    const int birthYear = d.range(1950, 2003);
    putDate(r, kar::DATR, d.range(1, 28), d.range(1, 12), birthYear);
    putString(r, kar::MESTO, 150, d.pick(cities()) + ", " + d.pick(regions()));
    putString(r, kar::GRAGD, 20, toCp1251("Россия"));

    const Job& job = d.pick(jobs());
    const bool doctor = job.str >= 4 && job.str <= 93;
    putString(r, kar::OBRAZ, 20, toCp1251(doctor ? "Высшее" : "Среднее специальное"));
    // Writes the second of three 20-byte elements, at 238 + 20 = 258; the third stays blank. The
    // extra draw happens just for doctors, so the streams of doctors and other staff part here.
    if (doctor) putString(r, kar::OBRAZ + 20, 20, toCp1251(d.chance(50) ? "Интернатура" : "Ординатура"));
    putString(r, kar::PROF, 60, job.prof);
    // An element is 60 bytes, so + 120 is the third of four; the second and fourth stay blank. The
    // code goes into the first and third elements of KOD_PROF in the same way, at + 0 and + 40.
    putString(r, kar::PROF + 120, 60, job.prof);
    putString(r, kar::KOD_PROF, 20, job.kod);
    putString(r, kar::KOD_PROF + 40, 20, job.kod);
    // The empty entry leaves about one card in four without a category. KATEGOR below has an equal
    // list but its own draw, so the two fields can differ.
    static const auto kvalif = cp({"Высшая", "Первая", "Вторая", ""});
    putString(r, kar::KVALIF, 20, d.pick(kvalif));
    putString(r, kar::DIPLOM, 30, toCp1251("ДВС ") + digits(d, 7));
    // The draw is skipped for anyone who is not a doctor, because && stops at a false left side.
    // The second byte of TRUD stays 0.
    r[kar::TRUD] = doctor && d.chance(10) ? 1 : 0;
    static const auto semja = cp({"Замужем", "Женат", "Холост", "Не замужем", "Разведён(а)", "Вдова"});
    putString(r, kar::SEMJA, 20, d.pick(semja));
    putString(r, kar::PASE, 20, digits(d, 2) + " " + digits(d, 2) + " " + digits(d, 6));
    putString(r, kar::PASE_VYD, 40, toCp1251("ОВД ") + d.pick(cities()));
    putDateOf(r, kar::PASE_DAT, d, birthYear + 20, birthYear + 22);
    // Built once so that the same text can go into both address elements. The longest combination
    // is 18 + 2 + 17 + 5 + 3 + 6 + 3 = 54 bytes, which fits the 60 of one element.
    std::string addr = d.pick(cities()) + ", " + d.pick(streets()) + toCp1251(", д. ") +
                       std::to_string(d.range(1, 120)) + toCp1251(", кв. ") +
                       std::to_string(d.range(1, 240));
    putString(r, kar::ADRES, 60, addr);
    // About four cards in five repeat the first address; the rest get a newly drawn city and
    // street without house and flat numbers.
    putString(r, kar::ADRES + 60, 60, d.chance(80) ? addr : d.pick(cities()) + ", " + d.pick(streets()));
    putString(r, kar::TELEFON, 20, "8-9" + digits(d, 2) + "-" + digits(d, 3) + "-" + digits(d, 2) + "-" + digits(d, 2));
    putDateOf(r, kar::DATA_ZAP, d, 1995, 2026);
    // Women's cards skip these draws and keep the four military fields blank from the initial
    // fill.
    if (male) {
        static const auto zv = cp({"Рядовой", "Сержант", "Лейтенант", "Старший лейтенант", "Капитан"});
        putString(r, kar::ZVANIE, 20, d.pick(zv));
        putString(r, kar::VUS, 10, digits(d, 6));
        putString(r, kar::GODEN, 40, toCp1251("Годен"));
        putString(r, kar::VOENKOMAT, 20, toCp1251("Центральный"));
    }
    if (d.chance(5)) putString(r, kar::NAGRADA, 40, toCp1251("Отличник здравоохранения"));
    r[kar::DOP_MASH + 1] = d.chance(60) ? 1 : 0;
    // The flag byte and the licence text are set together, so a card with PRAVA filled has this
    // flag at 1 and a card without it has 0.
    if (d.chance(40)) {
        r[kar::DOP_MASH + 3] = 1;
        putString(r, kar::PRAVA, 20, "B");
    }
    // The four dismissal fields are filled together or not at all. On the remaining cards, about
    // 85 of 100, both dates stay zero and both texts stay blank.
    if (d.chance(15)) {
        putDateOf(r, kar::DATA_UVOL, d, 2005, 2026);
        static const auto why = cp({"По собственному желанию", "Соглашение сторон", "Выход на пенсию", "Перевод"});
        putString(r, kar::PRICHINA_UVOL, 25, d.pick(why));
        putString(r, kar::PRIKAZ_UVOL, 10, digits(d, 3) + toCp1251("-к"));
        putDateOf(r, kar::DATA_PRIKAZ_UVOL, d, 2005, 2026);
    }
    putDateOf(r, kar::DATD, d, birthYear + 19, birthYear + 25);
    r[kar::POL] = male ? 1 : 0;
    putString(r, kar::NACI, 20, toCp1251(d.chance(90) ? "Русский" : "Татарин"));
    putString(r, kar::STRACH, 20, digits(d, 3) + "-" + digits(d, 3) + "-" + digits(d, 3) + " " + digits(d, 2));
    putString(r, kar::MESTO_UCHEBY, 60, d.pick(schools()));
    static const auto kat = cp({"Высшая", "Первая", "Вторая", ""});
    putString(r, kar::KATEGOR, 20, d.pick(kat));
    // Drawn before the test below, so a card without an appointment uses up this draw too; the
    // department is drawn just when it is needed.
    const Place& pl = d.pick(places());
    // A few new cards have no appointment yet, so their copied fields are
    // empty and the optional keys keep no entry for them.
    if (d.chance(97)) {
        putString(r, kar::POST, 60, job.post);
        putString(r, kar::STRUKT, 60, pl.strukt);
        putString(r, kar::OTDELENIE, 60, d.pick(pl.otd));
        // The same job as in PROF above. Without an appointment the decimal keeps the zero from
        // the initial fill.
        putDecimal(r, kar::STR, 3, job.str);
        putString(r, kar::PROFF, 60, job.prof);
    }
    putDateOf(r, kar::DATAS, d, 2015, 2026);
    putDateOf(r, kar::DATAA, d, 2015, 2026);
    putDateOf(r, kar::DATAP, d, 2015, 2026);
    r[kar::SOVMESTITEL] = d.chance(12) ? 1 : 0;
    if (d.chance(8)) {
        char foto[32];
        // The number is padded to seven digits: card 42 gives "foto/0000042.jpg", 16 characters.
        // Even a ten-digit number needs 19 and the terminator, well within the buffer. Just the
        // path is stored; no picture file is made here.
        std::snprintf(foto, sizeof foto, "foto/%07u.jpg", static_cast<unsigned>(num));
        putString(r, kar::FOTO, 150, foto);
    }
    return img;
}

}  // namespace norvala::bench
