// The tests' failing disk: a VFS whose files wrap the unix VFS's files and
// count what is written to them against one budget.
#include "support/faulty_vfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zor::test {

namespace {

// Counts the writes made through this VFS against one process-wide Budget and refuses them once
// they would pass its limit; other operations go straight to the unix VFS. install fills the
// method table and the VFS record and registers them. SQLite then calls xOpen, which puts gMethods
// into a file it opens, so later calls on that file reach the wrappers here, and these find the
// real file right behind ours. failAfter and unlimited replace gBudget as a whole, and xWrite is
// the one wrapper that reads or changes it.
struct Budget {
    bool limited = false;
    // A fixed limit that is not counted down: what is left is free - written.
    int64_t free = 0;
    int64_t written = 0;
    int failures = 0;
    int code = SQLITE_FULL;
    int refusals = 0;  // above 0: the budget lifts after this many refused writes
};
Budget gBudget;

// Null until install has run, so it also serves as install's "already done" mark.
sqlite3_vfs* gReal = nullptr;  // the unix VFS
sqlite3_vfs gVfs;              // ours
sqlite3_io_methods gMethods;

// Our file: its methods, then the real file right behind it.
struct File {
    sqlite3_file base;
    // `this + 1` is the first byte after File. That room exists because install adds the unix
    // VFS's szOsFile to sizeof(File).
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
// The cast holds because base is File's first member, so both pointers have the same address.
File* of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

int xClose(sqlite3_file* f) { return of(f)->real()->pMethods->xClose(of(f)->real()); }
int xRead(sqlite3_file* f, void* p, int n, sqlite3_int64 off) {
    return of(f)->real()->pMethods->xRead(of(f)->real(), p, n, off);
}
// With 4096 bytes free and 4000 written, a write of 96 passes, since 4096 is not above the limit.
// A write of 200 would reach 4200, so 96 bytes go down and the call fails.
int xWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
    sqlite3_file* r = of(f)->real();
    if (gBudget.limited && gBudget.written + n > gBudget.free) {
        // What fits goes down, as on a disk that fills up under the write.
        int64_t fits = std::max<int64_t>(0, gBudget.free - gBudget.written);
        // Counting the part that fits brings written up to free, so the next write of one byte or
        // more is refused with nothing put down.
        if (fits > 0) {
            r->pMethods->xWrite(r, p, static_cast<int>(fits), off);
            gBudget.written += fits;
        }
        ++gBudget.failures;
        int code = gBudget.code;
        // With refusals = 2 the first refused write leaves the limit on and the second lifts it,
        // yet still returns the code; the third passes. The counts stay as they are.
        if (gBudget.refusals > 0 && gBudget.failures >= gBudget.refusals) gBudget.limited = false;
        return code;
    }
    int rc = r->pMethods->xWrite(r, p, n, off);
    // Only a successful write is charged, so an error of the real disk uses up no budget.
    if (rc == SQLITE_OK) gBudget.written += n;
    return rc;
}
// Shrinking a file gives nothing back to the budget: written only grows until the next failAfter
// or unlimited.
int xTruncate(sqlite3_file* f, sqlite3_int64 size) { return of(f)->real()->pMethods->xTruncate(of(f)->real(), size); }
int xSync(sqlite3_file* f, int flags) { return of(f)->real()->pMethods->xSync(of(f)->real(), flags); }
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return of(f)->real()->pMethods->xFileSize(of(f)->real(), size); }
int xLock(sqlite3_file* f, int level) { return of(f)->real()->pMethods->xLock(of(f)->real(), level); }
int xUnlock(sqlite3_file* f, int level) { return of(f)->real()->pMethods->xUnlock(of(f)->real(), level); }
int xCheckReservedLock(sqlite3_file* f, int* out) {
    return of(f)->real()->pMethods->xCheckReservedLock(of(f)->real(), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
    return of(f)->real()->pMethods->xFileControl(of(f)->real(), op, arg);
}
int xSectorSize(sqlite3_file* f) { return of(f)->real()->pMethods->xSectorSize(of(f)->real()); }
int xDeviceCharacteristics(sqlite3_file* f) {
    return of(f)->real()->pMethods->xDeviceCharacteristics(of(f)->real());
}
// The shared memory of WAL mode goes past the budget, as it does not pass through xWrite.
int xShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** p) {
    return of(f)->real()->pMethods->xShmMap(of(f)->real(), page, size, extend, p);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return of(f)->real()->pMethods->xShmLock(of(f)->real(), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) { of(f)->real()->pMethods->xShmBarrier(of(f)->real()); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) { return of(f)->real()->pMethods->xShmUnmap(of(f)->real(), deleteFlag); }
int xFetch(sqlite3_file* f, sqlite3_int64 off, int amt, void** pp) {
    return of(f)->real()->pMethods->xFetch(of(f)->real(), off, amt, pp);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 off, void* p) {
    return of(f)->real()->pMethods->xUnfetch(of(f)->real(), off, p);
}

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = of(f);
    int rc = gReal->xOpen(gReal, name, file->real(), flags, outFlags);
    // SQLite calls xClose even after a failed open when pMethods is set. Following the real file's
    // pointer gets a half-opened real file closed, and keeps xClose off one that has no methods.
    file->base.pMethods = file->real()->pMethods ? &gMethods : nullptr;
    return rc;
}
int xDelete(sqlite3_vfs*, const char* name, int syncDir) { return gReal->xDelete(gReal, name, syncDir); }
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return gReal->xAccess(gReal, name, flags, out); }
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return gReal->xFullPathname(gReal, name, n, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) { return gReal->xDlOpen(gReal, name); }
void xDlError(sqlite3_vfs*, int n, char* msg) { gReal->xDlError(gReal, n, msg); }
void (*xDlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return gReal->xDlSym(gReal, h, sym); }
void xDlClose(sqlite3_vfs*, void* h) { gReal->xDlClose(gReal, h); }
int xRandomness(sqlite3_vfs*, int n, char* out) { return gReal->xRandomness(gReal, n, out); }
int xSleep(sqlite3_vfs*, int us) { return gReal->xSleep(gReal, us); }
int xCurrentTime(sqlite3_vfs*, double* t) { return gReal->xCurrentTime(gReal, t); }
int xGetLastError(sqlite3_vfs*, int n, char* out) { return gReal->xGetLastError(gReal, n, out); }
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return gReal->xCurrentTimeInt64(gReal, t); }

}  // namespace

// A later call skips the set-up and returns the same object; a budget set in between stays in
// force.
FaultyVfs& FaultyVfs::install() {
    static FaultyVfs vfs;
    if (!gReal) {
        gReal = sqlite3_vfs_find("unix");
        if (!gReal) throw std::runtime_error("no unix VFS");
        // The initialiser goes by position, so the order must match sqlite3_io_methods. Version 3
        // tells SQLite that the xShm methods and xFetch and xUnfetch are present.
        gMethods = sqlite3_io_methods{3,         xClose,       xRead,        xWrite,
                                      xTruncate, xSync,        xFileSize,    xLock,
                                      xUnlock,   xCheckReservedLock, xFileControl, xSectorSize,
                                      xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier,
                                      xShmUnmap, xFetch,       xUnfetch};
        std::memset(&gVfs, 0, sizeof gVfs);
        // Version 2 covers xCurrentTimeInt64; SQLite does not look for the system-call methods of
        // version 3, which stay null.
        gVfs.iVersion = 2;
        // SQLite allocates this many bytes for a file, enough for our part and the real one behind
        // it.
        gVfs.szOsFile = static_cast<int>(sizeof(File)) + gReal->szOsFile;
        gVfs.mxPathname = gReal->mxPathname;
        gVfs.zName = kName;
        gVfs.xOpen = xOpen;
        gVfs.xDelete = xDelete;
        gVfs.xAccess = xAccess;
        gVfs.xFullPathname = xFullPathname;
        gVfs.xDlOpen = xDlOpen;
        gVfs.xDlError = xDlError;
        gVfs.xDlSym = xDlSym;
        gVfs.xDlClose = xDlClose;
        gVfs.xRandomness = xRandomness;
        gVfs.xSleep = xSleep;
        gVfs.xCurrentTime = xCurrentTime;
        gVfs.xGetLastError = xGetLastError;
        gVfs.xCurrentTimeInt64 = xCurrentTimeInt64;
        // SQLite keeps the pointer, so gVfs has to be static. The 0 keeps the default VFS as it
        // was.
        if (sqlite3_vfs_register(&gVfs, 0) != SQLITE_OK) throw std::runtime_error("cannot register the VFS");
    }
    return vfs;
}

void FaultyVfs::failAfter(int64_t freeBytes, int code, int refusals) {
    gBudget = Budget{true, freeBytes, 0, 0, code, refusals};
}

void FaultyVfs::unlimited() { gBudget = Budget{}; }

int64_t FaultyVfs::written() const { return gBudget.written; }
int FaultyVfs::failures() const { return gBudget.failures; }

}  // namespace zor::test
