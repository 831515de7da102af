// A library by the name libmosquitto.so.1 that nodewatch cannot use, for
// the end-to-end tests of what --mqtt and --remote say then. A test puts it
// in a directory of its own under that name, where the loader's own search
// (LD_LIBRARY_PATH) finds it before the system's. It has only
// mosquitto_lib_version, saying the version it is built as:
// STAND_IN_VERSION, as major * 1000000 + minor * 1000 + revision.

extern "C" int mosquitto_lib_version(int* major, int* minor, int* revision) {
  constexpr int version = STAND_IN_VERSION;
  if (major) *major = version / 1000000;
  if (minor) *minor = version / 1000 % 1000;
  if (revision) *revision = version % 1000;
  return version;
}
