#pragma once
// The fixed texts of the demo hospital (UTF-8): the reference lists, the
// professions with their rows of statistical form 17, the specialties with
// their groups of form 50, the staffing table, names and places.
#include <string>
#include <vector>

namespace norvala::demo {

enum class Group { Doctor, Pharmacist, Middle, Junior, Other };

struct Profession {
    const char* name;
    const char* code;  // empty for the professions outside medicine
    int row;           // row of form 17; 0 outside the form's rows
    Group group;
    const char* qualification;  // KAR:KVALIF
    const char* base;           // specialty of the diploma (KAR:PROF[3]), may be empty
    const char* clinical;       // specialty of the certificates, may be empty
};

struct Specialty {
    std::string name;
    std::string code;
    std::string group50;  // specialty group of form 50, may be empty
};

struct PostDef {
    const char* name;
    const char* profession;
    int rates;
    double maleShare;
};

struct Department {
    const char* name;
    std::vector<PostDef> posts;
};

struct Subdivision {
    const char* name;
    std::vector<Department> departments;
};

struct MaleName {
    const char* name;
    const char* patronymicMale;
    const char* patronymicFemale;
};

const std::vector<Profession>& professions();
const Profession& professionByName(const std::string& name);
const std::vector<Specialty>& specialties();
const Specialty& specialtyByName(const std::string& name);
const std::vector<Subdivision>& staffingTable();

// The one-field reference lists, by the file's label ("GRAGD").
const std::vector<std::string>& lookupValues(const std::string& label);

const std::vector<std::string>& surnames();  // male forms
const std::vector<MaleName>& maleNames();
const std::vector<std::string>& femaleNames();
std::string femaleSurname(const std::string& male);

const std::vector<std::string>& birthPlaces();
const std::vector<std::string>& streets();
const std::vector<std::string>& villages();

}  // namespace norvala::demo
