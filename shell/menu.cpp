/*
 * Holds the menu bar as constant tables: one array of items for each menu, and a table of menus
 * that points at those arrays. Nothing here runs a command; each row only names an action, and
 * Procedure rows add the name of the procedure to start. The one function hands out the whole
 * table as a read-only view.
 */
#include "shell/menu.h"

namespace norvala::shell {

namespace {

using A = MenuAction;

// These rows leave the procedure name empty because the action alone selects the command.
// Separators carry no text at all.
constexpr MenuItemDef kFile[] = {
    {A::PrintSetup, "&Установка принтера", "", "Setup Printer"},
    {A::Separator, "", "", ""},
    {A::Backup, "&Резервная копия...", "", "Копия всех файлов данных в один архив"},
    {A::Restore, "&Восстановить из копии...", "", "Файлы данных из резервной копии"},
    {A::Separator, "", "", ""},
    {A::Exit, "&Выход", "", "Exit this application"},
};

// The third field is the key by which the procedure is started, so it must match the registered
// name exactly. Near twins are separate entries: "Kategor" belongs to personnel categories,
// "Kotegor" to attestation categories. An unregistered name still shows its item, which then
// answers with message 24.
constexpr MenuItemDef kLookups[] = {
    {A::Procedure, "&Штатное расписание", "Shtat", ""},
    {A::Procedure, "&Сотрудники", "Karta", ""},
    {A::Procedure, "&Гражданство", "Gragd", ""},
    {A::Procedure, "&Образование", "Obraz", ""},
    {A::Procedure, "&Послевузовское образование", "Poobraz", ""},
    {A::Procedure, "&Дополнительное образование", "Doobraz", ""},
    {A::Procedure, "Дол&жность", "Dolgnost", ""},
    {A::Procedure, "Про&фессия", "Prof", ""},
    {A::Procedure, "Спе&циальность", "Spec", ""},
    {A::Procedure, "&Квалификация", "Kvalif", ""},
    {A::Procedure, "П&аспорт выдан", "Pase", ""},
    {A::Procedure, "Се&мейное положение", "Semja", ""},
    {A::Procedure, "Воинское &звание", "Zvanie", ""},
    {A::Procedure, "Годность к военной сл&ужбе", "Goden", ""},
    {A::Procedure, "&Военкомат", "Voenkomat", ""},
    {A::Procedure, "Ка&тегории персонала", "Kategor", ""},
    {A::Procedure, "Кат&егории аттестации", "Kotegor", ""},
    {A::Procedure, "Резу&льтаты аттестации", "Rezultat", ""},
    {A::Procedure, "&Условия труда", "Uslovie", ""},
    {A::Procedure, "Ви&д повышения квалификации", "Vid", ""},
    {A::Procedure, "Доку&мент повышения квалификации", "Document", ""},
    {A::Procedure, "Ос&нование приема на работу", "Osnova", ""},
    {A::Procedure, "Основа&ние для отпуска", "Otosnova", ""},
    {A::Procedure, "Ви&д отпуска", "Otvid", ""},
    {A::Procedure, "На&циональность", "Naci", ""},
};

// The four sheets of form 17 are separate procedures, KartaPr1 to KartaPr4.
constexpr MenuItemDef kReports[] = {
    {A::Procedure, "&Список уволенных сотрудников", "Archiv", ""},
    {A::Procedure, "&Просрочены квалификация,сертификаты и аттестации", "Srok", ""},
    {A::Procedure, "&Истекают в ближайшие месяцы", "Istek", ""},
    {A::Procedure, "&Форма №17 лист1", "KartaPr1", ""},
    {A::Procedure, "Форма №17 лист2", "KartaPr2", ""},
    {A::Procedure, "Форма №17 лист3", "KartaPr3", ""},
    {A::Procedure, "Форма №17 лист4", "KartaPr4", ""},
    {A::Procedure, "Форма №50", "VypuskPr", ""},
    {A::Procedure, "Форма №51", "PerepodPr", ""},
    {A::Procedure, "План &учёбы и аттестации врачей", "UchebaSet", ""},
};

constexpr MenuItemDef kWindow[] = {
    {A::Tile, "&Часть", "", "Make all open windows visible"},
    {A::Cascade, "&Каскад", "", "Stack all open windows"},
    {A::ArrangeIcons, "&Выровнить", "", "Align all window icons"},
};

constexpr MenuItemDef kHelp[] = {
    {A::Help, "&Руководство пользователя", "", "Как работать с программой (F1)"},
};

// Each span takes its length from its array, so a row added above needs no count changed here.
// Only the window menu sets windowList.
constexpr MenuDef kMenus[] = {
    {"&Файл", "", kFile, false},
    {"&Справочники", "", kLookups, false},
    {"&Отчеты", "", kReports, false},
    {"&Окно", "Create and Arrange windows", kWindow, true},
    {"&Справка", "", kHelp, false},
};

}  // namespace

// The tables have static storage, so the returned span stays valid for the whole run.
std::span<const MenuDef> menuDefinitions() { return kMenus; }

}  // namespace norvala::shell
