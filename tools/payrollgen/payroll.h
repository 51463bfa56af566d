// The payroll program's data as the year-end take-over reads them: the
// company, country and settings tables of its directory and, per company,
// the year directory with the relations, the four monthly tables, the
// dependants and the code tables. Tests describe a small payroll directory
// record by record; the generator makes a realistic one of any size from a
// seed. Both are written as DBF through the runtime's table layer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/runtime.h"
#include "runtime/table/dbf.h"

namespace payroll {

// The tax year the data belong to: the monthly tables are "tagtb" + kEv ...
inline constexpr const char* kEv = "21";
inline constexpr int kYear = 2021;

// One record: field name (lower case) and value; fields not named stay
// blank. A name the table lacks (left out by the layout) is ignored.
using Row = std::vector<std::pair<std::string, rt::Value>>;

// Variants of the payroll program's table layouts.
struct Layout {
  // Numbered slots of the monthly tables (employee table; the member and
  // other-payment tables get the same unless `fewerSlots`).
  int nemrSlots = 4, ellSlots = 3, ktgSlots = 5, levSlots = 6;
  // The member and other-payment tables carry only the first slot of each
  // kind (an older layout).
  bool fewerSlots = false;
  // The monthly tables carry the superseded-record mark "ezregi".
  bool ezregi = true;
  // Fields left out: "table.field" ("alktb21.kulfdadok") or "*.field".
  std::vector<std::string> omit;
  // Table files written with upper-case names (VALLAL.DBF), as the payroll
  // program's files often arrive.
  bool upperCaseNames = false;

  bool omits(const std::string& table, const std::string& field) const;
};

// The tables of one company's year directory (code + "." + kEv).
struct Company {
  Row fields;  // the payroll program's company record; "vkod" required
  // Whether the year directory and its tables exist at all; with
  // `noEmployeeTable` the directory lacks only "alktb21".
  bool yearDir = true;
  bool noEmployeeTable = false;
  // The payroll program's crash marker "gond.baj" in the year directory.
  bool crashMarker = false;
  std::vector<Row> tagalk, ekartya, nemrend, ktgter, levonas, tbell;
  std::vector<Row> tagtb, alktb, egyeb, hozot;
};

struct Payroll {
  Layout layout;
  std::vector<Row> countries;
  std::vector<Company> companies;
};

// The structures of the tables (lower-case field names).
enum class Monthly { Member, Employee, Other, CarriedOver };
rt::Structure companyStructure();
rt::Structure countryStructure();
rt::Structure settingsStructure();
rt::Structure relationStructure();
rt::Structure dependantStructure();
rt::Structure nemrendStructure();
rt::Structure ktgterStructure();
rt::Structure levonasStructure();
rt::Structure tbellStructure();
rt::Structure monthlyStructure(Monthly kind, const Layout& layout);
// "tagtb21", "alktb21", "egyeb21", "hozot21".
std::string monthlyName(Monthly kind);
// The carried-over amount fields "A" + row + column the take-over reads.
const std::vector<std::string>& carriedOverFields();

// The code tables every generated company shares, and the countries.
std::vector<Row> standardCountries();
void standardCodes(Company& c);

// Writes the payroll program into the host directory `dir` (made when
// missing): "vallal" and "orszag" there, and each company's year directory
// with its tables. Existing files are replaced.
void write(rt::Runtime& rt, const Payroll& p, const std::string& dir);
// The payroll program's settings table "global" in `dir`, with the printer
// settings the program's own defaults would choose.
void writeSettings(rt::Runtime& rt, const std::string& dir);
// One table: its structure (with the layout's omissions) and rows.
void writeTable(rt::Runtime& rt, const std::string& path, rt::Structure s,
                const std::vector<Row>& rows);

struct Options {
  uint64_t seed = 1;
  int companies = 3;
  int persons = 12;  // per company
  int months = 12;   // months of the year with monthly records (1..12)
  Layout layout;
};

// A payroll program of real Hungarian names and addresses, the same for
// the same options. Persons of a company follow a mix of cases: relations
// open at the year's end, ended within the year, two relations back to
// back, a start within the year with carried-over data, other-title and
// member relations, families with dependants, the first-marriage
// allowance, simplified employment, foreign citizens and pensioners,
// superseded monthly records.
Payroll generate(const Options& o);

// The tax identifier of a person born on `born` with serial number `serial`
// (0..999), with its check digit; a serial that gives no valid check digit
// is moved on to the next one.
std::string taxId(rt::Date born, int serial);
// A social-security number (TAJ) from eight digits, with its check digit.
std::string tajNumber(uint32_t eightDigits);
// An 11-digit company tax number from seven digits, with its check digit.
std::string companyTaxNumber(uint32_t sevenDigits, int vatCode, int county);

}  // namespace payroll
