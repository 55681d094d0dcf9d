#include "support/harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/core/backend.h"
#include "platform/host.h"
#include "platform/core/runtime.h"
#include "platform/services.h"

namespace qz::test {

RunResult run(const std::vector<std::string>& args) {
  std::vector<std::string> words{"quazzles"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStderr();
  RunResult r;
  r.status = qz::host::run(static_cast<int>(words.size()), argv.data());
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

Scratch::Scratch() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "qztest-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a scratch folder");
  dir_ = tmpl;
}

void defaultsignals() {
  for (int sig = 1; sig < NSIG; ++sig) std::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

int start(const std::vector<std::string>& args, const std::string& errfile, const Shim* shim) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  defaultsignals();
  const int err = ::open(errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (err >= 0) ::dup2(err, 2);
  if (shim) {
    ::setenv("LD_PRELOAD", QZ_SHIM, 1);
    ::setenv("QZ_SHIM_FAIL", shim->fail.c_str(), 1);
    ::setenv("QZ_SHIM_SIGNAL", shim->signal.c_str(), 1);
    ::setenv("QZ_SHIM_WAIT", shim->wait.c_str(), 1);
    // A sanitized program lets a library come before its own.
    const char* asan = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
  }
  std::vector<char*> argv{const_cast<char*>(QZ_BINARY)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  _exit(127);
}

std::optional<int> reap(int pid, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int st = 0;
  while (std::chrono::steady_clock::now() < until) {
    if (::waitpid(pid, &st, WNOHANG) == pid) {
      if (WIFEXITED(st)) return WEXITSTATUS(st);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &st, 0);
  return std::nullopt;
}

Scratch::~Scratch() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::vector<std::string> Scratch::names() const {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

Env::Env(const std::map<std::string, std::string>& vars) {
  for (const auto& [k, v] : vars) {
    const char* old = std::getenv(k.c_str());
    saved_[k] = old ? std::optional<std::string>(old) : std::nullopt;
    if (v.empty()) unsetenv(k.c_str());
    else setenv(k.c_str(), v.c_str(), 1);
  }
}

Env::~Env() {
  for (const auto& [k, v] : saved_) {
    if (v) setenv(k.c_str(), v->c_str(), 1);
    else unsetenv(k.c_str());
  }
}

std::string Scratch::path(const std::string& name) const { return dir_ + "/" + name; }

std::string Scratch::write(const std::string& name, const std::string& text) const {
  const std::string p = path(name);
  std::ofstream out(p, std::ios::binary);
  out << text;
  return p;
}

std::string readfile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::uint8_t> pngrgb(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> out(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
  return out;
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<int> draws(std::uint32_t seed, int count) {
  std::vector<int> out;
  qz::srand(seed);
  for (int i = 0; i < count; i++) out.push_back(qz::rand());
  qz::srand(seed);
  return out;
}

std::vector<std::string> picture(int x0, int y0, int x1, int y1, const std::string& legend) {
  std::vector<std::string> rows;
  for (int py = y0; py <= y1; py++) {
    std::string row;
    for (int px = x0; px <= x1; px++) {
      const int c = qz::host::pixel(px, py);
      row += c == 0 ? '.' : (c < static_cast<int>(legend.size()) ? legend[c] : '?');
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::pair<double, int>> timeline() {
  std::vector<std::pair<double, int>> out;
  for (const auto& t : qz::host::tones()) out.emplace_back(t.t, t.hz);
  return out;
}

namespace {
class Filmer final : public qz::platform::Backend {
 public:
  explicit Filmer(std::vector<Still>& stills) : stills_(stills) {}
  qz::platform::Micros now() const override { return now_; }
  void waituntil(qz::platform::Micros t) override {
    const std::uint8_t* fb = qz::host::framebuffer();
    std::vector<std::string> rows;
    for (int row = 1; row <= 30; row++) rows.push_back(qz::host::consoleline(row));
    stills_.push_back({static_cast<double>(now_) / 1000.0,
                       std::vector<std::uint8_t>(fb, fb + 640 * 480), std::move(rows)});
    if (t > now_) now_ = t;
  }
  bool waitkey() override { return false; }

 private:
  qz::platform::Micros now_ = 0;
  std::vector<Still>& stills_;
};
}  // namespace

std::vector<Still>& film() {
  static std::vector<Still> stills;
  stills.clear();
  auto& r = qz::platform::runtime();
  const qz::platform::Micros start = r.backend->now();
  auto filmer = std::make_unique<Filmer>(stills);
  filmer->waituntil(start);  // the clock carries on from where it stood
  stills.clear();
  r.backend = std::move(filmer);
  return stills;
}

double Value::num() const { return std::get<double>(v); }
const std::string& Value::str() const { return std::get<std::string>(v); }
const std::vector<Value>& Value::list() const { return std::get<std::vector<Value>>(v); }
std::vector<double> Value::nums() const {
  std::vector<double> out;
  for (const auto& e : list()) out.push_back(e.num());
  return out;
}

double Frame::operator[](const std::string& name) const { return at(name).num(); }

const Value& Frame::at(const std::string& name) const {
  auto it = fields.find(name);
  if (it == fields.end()) throw std::runtime_error("trace has no field " + name);
  return it->second;
}

namespace {

struct Parser {
  const std::string& s;
  size_t i = 0;

  void ws() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) i++;
  }
  [[noreturn]] void fail(const char* what) const {
    throw std::runtime_error(std::string("bad trace line: ") + what + " at " + std::to_string(i));
  }
  void expect(char c) {
    ws();
    if (i >= s.size() || s[i] != c) fail("unexpected character");
    i++;
  }
  std::string string() {
    expect('"');
    std::string out;
    while (i < s.size() && s[i] != '"') {
      char c = s[i++];
      if (c == '\\') {
        if (i >= s.size()) fail("open escape");
        char esc = s[i++];
        switch (esc) {
          case 'n': out += '\n'; break;
          case 't': out += '\t'; break;
          case 'r': out += '\r'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'u': {
            if (i + 4 > s.size()) fail("short \\u");
            out += static_cast<char>(std::stoi(s.substr(i, 4), nullptr, 16));
            i += 4;
            break;
          }
          default: out += esc;
        }
      } else {
        out += c;
      }
    }
    expect('"');
    return out;
  }
  Value value() {
    ws();
    if (i >= s.size()) fail("end of line");
    if (s[i] == '"') return Value{string()};
    if (s[i] == '[') {
      i++;
      std::vector<Value> items;
      ws();
      if (i < s.size() && s[i] == ']') {
        i++;
        return Value{items};
      }
      for (;;) {
        items.push_back(value());
        ws();
        if (i < s.size() && s[i] == ',') {
          i++;
          continue;
        }
        expect(']');
        return Value{items};
      }
    }
    size_t used = 0;
    double d = std::stod(s.substr(i), &used);
    i += used;
    return Value{d};
  }
  Frame frame() {
    Frame fr;
    expect('{');
    ws();
    if (i < s.size() && s[i] == '}') return fr;
    for (;;) {
      std::string key = string();
      expect(':');
      fr.fields[key] = value();
      ws();
      if (i < s.size() && s[i] == ',') {
        i++;
        continue;
      }
      expect('}');
      return fr;
    }
  }
};

}  // namespace

Frame parseframe(const std::string& line) {
  Parser p{line};
  return p.frame();
}

std::vector<Frame> readtrace(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<Frame> out;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) out.push_back(parseframe(line));
  }
  return out;
}

}  // namespace qz::test
