// The six functions of the maths library that the ICU linked into the
// program calls (its number and line-break code, which ordering an index
// never reaches). Loading the shared maths library costs a small run more
// than the rest of its start-up, so the program defines them itself and
// opens the library on the first call.
#include <dlfcn.h>

#include <cstdlib>

namespace {

// The function `name` of the maths library; ends the program when the
// library cannot be loaded.
void* maths_function(const char* name) {
  static void* library = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
  void* function = library != nullptr ? dlsym(library, name) : nullptr;
  if (function == nullptr) std::abort();
  return function;
}

template <class F>
F resolved(const char* name) {
  return reinterpret_cast<F>(maths_function(name));
}

}  // namespace

extern "C" {

double pow(double x, double y) {
  static auto f = resolved<double (*)(double, double)>("pow");
  return f(x, y);
}
double log(double x) {
  static auto f = resolved<double (*)(double)>("log");
  return f(x);
}
double fmod(double x, double y) {
  static auto f = resolved<double (*)(double, double)>("fmod");
  return f(x, y);
}
double modf(double x, double* integral) {
  static auto f = resolved<double (*)(double, double*)>("modf");
  return f(x, integral);
}
float expf(float x) {
  static auto f = resolved<float (*)(float)>("expf");
  return f(x);
}
float tanhf(float x) {
  static auto f = resolved<float (*)(float)>("tanhf");
  return f(x);
}

}  // extern "C"
