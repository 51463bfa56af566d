/*
 * Runs the print program. parseArgs reads the switches and the job path, run reads the job file,
 * and parseJob turns its bytes into pages. The result is then written as a PDF beside the job, or
 * printWithSpooler writes it into a fresh temporary directory, hands it to lp and removes both.
 * Unknown switches and a font other than Courier only produce notes. The exit status is 0 on
 * success, 1 on a read, write or print failure and 2 when no job is given, and /DEL deletes the
 * job only after a run that returned 0.
 */
#include "dosprint/app.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dosprint/pdf.h"
#include "platform/process.h"

namespace dosprint {

namespace {

// Only a to z change, so 852 or UTF-8 bytes in an argument pass through untouched.
std::string upperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A path without a slash is its own name; "/tmp/JOB" gives "JOB", which names the PDF and the
// spooler job.
std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool readFile(const std::string& path, std::string* data, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = std::strerror(errno);
    return false;
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data->append(buf, n);
  // errno is saved before fclose can change it; a read error that left errno at 0 is reported as
  // EIO.
  bool bad = std::ferror(f);
  int e = errno;
  std::fclose(f);
  if (bad) *error = std::strerror(e ? e : EIO);
  return !bad;
}

// Prints the job on the system printer: the PDF made from it goes to the
// spooler, which has copied it by the time the command returns.
int printWithSpooler(const Job& job, const Options& o, std::ostream& err, const Environment& env) {
  std::string lp = env.lp.empty() ? platform::findInPath("lp") : env.lp;
  if (lp.empty()) {
    err << "dosprint: no system printer: the print spooler command \"lp\" is not installed"
           " (print to a PDF with /PDF instead)\n";
    return 1;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/dosprint-XXXXXX";
  // mkdtemp fills in the six X in place, so dir then holds the new directory's real name.
  if (!::mkdtemp(dir.data())) {
    err << "dosprint: cannot make a temporary directory in " << dir << ": " << std::strerror(errno)
        << "\n";
    return 1;
  }
  std::string name = baseName(o.job);
  std::string pdf = dir + "/" + name + ".pdf";
  std::string why;
  int rc = 1;
  if (!writePdf(job, pdf, name, &why)) {
    err << "dosprint: cannot write the PDF " << why << "\n";
  } else {
    int e = 0;
    // "--" keeps a PDF name that starts with a dash from being read as an lp option; -t gives the
    // job its title.
    int status = platform::runProgram({lp, "-t", name, "--", pdf}, &e);
    if (status < 0)
      err << "dosprint: cannot start " << lp << ": " << std::strerror(e) << "\n";
    else if (status != 0)
      err << "dosprint: " << lp << " failed with exit status " << status << "\n";
    else
      rc = 0;
  }
  // Removal happens on every path, failed or not.
  std::remove(pdf.c_str());
  ::rmdir(dir.c_str());
  return rc;
}

}  // namespace

bool parseArgs(const std::vector<std::string>& args, Options* out, std::string* error) {
  *out = Options{};
  if (args.empty()) {
    *error = "no print job given";
    return false;
  }
  // The last argument is taken as the job even if it looks like a switch: "dosprint /PDF" reads a
  // file named /PDF.
  out->job = args.back();
  const size_t last = args.size() - 1;
  for (size_t i = 0; i < last; ++i) {
    const std::string& a = args[i];
    std::string up = upperAscii(a);
    if (up == "/PDF" || up == "/FILE") {
      out->pdf = true;
    } else if (up == "/DEL") {
      out->del = true;
    } else if (up == "/PCL") {
      out->language = Language::Pcl;
    } else if (up == "/ESCP") {
      out->language = Language::EscP;
    } else if (up == "/852") {
      out->charset = Charset::Cp852;
    } else if (up == "/CWI") {
      out->charset = Charset::Cwi;
    } else if (up.starts_with("/F")) {
      // The name comes from a, not up, so its case is kept.
      std::string name = a.substr(2);
      if (name.starts_with('\'')) {
        // The quotes are this program's own: Windows splits "/F'Courier
        // New'" at the blank. Words are joined up to the closing quote,
        // but the job (the last argument) is never taken into the name.
        name.erase(0, 1);
        while (!name.ends_with('\'') && i + 1 < last) name += " " + args[++i];
        // For "/F'Courier" "New'" the loop builds "Courier New'" and this drops the quote; a name
        // whose quote never closes keeps every word before the job.
        if (name.ends_with('\'')) name.pop_back();
      }
      out->font = name;
    } else {
      out->ignored.push_back(a);
    }
  }
  return true;
}

int run(const std::vector<std::string>& args, std::ostream& err, const Environment& env) {
  Options o;
  std::string why;
  if (!parseArgs(args, &o, &why)) {
    err << "dosprint: " << why << "\n"
        << "usage: dosprint [/PDF] [/FILE] [/DEL] [/F'<font>'] [/PCL|/ESCP] [/852|/CWI] <job>\n";
    return 2;
  }
  for (const std::string& a : o.ignored) err << "dosprint: note: \"" << a << "\" ignored\n";
  // Any font name containing COURIER, in any case, passes without a note.
  if (!o.font.empty() && upperAscii(o.font).find("COURIER") == std::string::npos)
    err << "dosprint: note: font \"" << o.font << "\" is not available, Courier is used\n";

  std::string bytes;
  if (!readFile(o.job, &bytes, &why)) {
    err << "dosprint: cannot read the print job " << o.job << ": " << why << "\n";
    return 1;
  }
  Job job = parseJob(bytes, o.language, o.charset);
  int rc;
  if (o.pdf) {
    // The PDF goes beside the job: /tmp/JOB gives /tmp/JOB.pdf.
    rc = writePdf(job, o.job + ".pdf", baseName(o.job), &why) ? 0 : 1;
    if (rc != 0) err << "dosprint: cannot write the PDF " << why << "\n";
  } else {
    rc = printWithSpooler(job, o, err, env);
  }
  // A job that did not come out is kept, whatever /DEL says.
  if (rc == 0 && o.del && std::remove(o.job.c_str()) != 0)
    err << "dosprint: note: the printed job " << o.job
        << " could not be deleted: " << std::strerror(errno) << "\n";
  return rc;
}

}  // namespace dosprint
