// ovrel._ovrel: the C interface's decoders for Python, in the shape of the
// standard library's decompressor objects (bz2, lzma): decompress(data,
// max_length), eof, needs_input, unused_data; a one-call decompress for a
// member in memory; ovrel.Error, a ValueError, for every status that is an
// error. The module keeps its types in its own state (multi-phase
// initialisation), so that each interpreter that imports it has its own.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <pythread.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ovrel.h"

#ifndef OVREL_VERSION_TEXT
#error "OVREL_VERSION_TEXT is set by the build from the project's version"
#endif

// First output buffer of a call; it doubles as output comes, up to the call's
// bound, so that memory follows the output and not the size a header claims.
// A member decoded at once starts with room for a few times its input, which
// most members fill in one go.
constexpr Py_ssize_t FIRST_OUTPUT = 64 * 1024;
constexpr uint64_t FIRST_OUTPUT_PER_INPUT = 4;

struct ModuleState {
    PyObject* error_type;          // ovrel.Error
    PyObject* decompressor_type;   // ovrel.Decompressor
};

static ModuleState* state_of(PyObject* module) { return static_cast<ModuleState*>(PyModule_GetState(module)); }

// One table serves two readers: status_name takes the spelling for error texts from it, and module
// initialisation publishes each attribute as an integer constant.
struct StatusName {
    ovrel_status status;
    const char* name;       // as the header spells it
    const char* attribute;  // the module's constant
};

static const StatusName STATUS_NAMES[] = {
    {OVREL_OK, "OVREL_OK", "OK"},
    {OVREL_END, "OVREL_END", "END"},
    {OVREL_ERR_METHOD, "OVREL_ERR_METHOD", "ERR_METHOD"},
    {OVREL_ERR_DATA, "OVREL_ERR_DATA", "ERR_DATA"},
    {OVREL_ERR_TRUNCATED, "OVREL_ERR_TRUNCATED", "ERR_TRUNCATED"},
    {OVREL_ERR_MEMORY, "OVREL_ERR_MEMORY", "ERR_MEMORY"},
    {OVREL_ERR_ARGUMENT, "OVREL_ERR_ARGUMENT", "ERR_ARGUMENT"},
};

static const char* status_name(ovrel_status status)
{
    for (const StatusName& s : STATUS_NAMES)
        if (s.status == status) return s.name;
    // A code outside the table still gives raise_status a string for its format instead of a null
    // pointer.
    return "OVREL_UNKNOWN";
}

// Raises ovrel.Error("NAME: text") with the status as its `status` and the
// name as its `name`; short memory is Python's MemoryError. Returns NULL for
// the caller to return.
static PyObject* raise_status(PyObject* error_type, ovrel_status status)
{
    if (status == OVREL_ERR_MEMORY) return PyErr_NoMemory();
    PyObject* message = PyUnicode_FromFormat("%s: %s", status_name(status), ovrel_status_text(status));
    PyObject* error = message != nullptr ? PyObject_CallFunctionObjArgs(error_type, message, nullptr) : nullptr;
    PyObject* code = PyLong_FromLong(status);
    PyObject* name = PyUnicode_FromString(status_name(status));
    if (error != nullptr && code != nullptr && name != nullptr && PyObject_SetAttrString(error, "status", code) == 0 &&
        PyObject_SetAttrString(error, "name", name) == 0)
        PyErr_SetObject(error_type, error);
    Py_XDECREF(message);
    Py_XDECREF(error);
    Py_XDECREF(code);
    Py_XDECREF(name);
    return nullptr;
}

// An integer argument from 0 to `most`. As in Python's own modules, a
// negative one is a ValueError and one too large an OverflowError.
static bool count_argument(PyObject* arg, const char* what, unsigned long long most, unsigned long long* value)
{
    PyObject* index = PyNumber_Index(arg);
    if (index == nullptr) return false;
    int overflow = 0;
    long long signed_value = PyLong_AsLongLongAndOverflow(index, &overflow);
    unsigned long long v = 0;
    bool ok = !(signed_value == -1 && PyErr_Occurred());
    if (ok && (overflow < 0 || (overflow == 0 && signed_value < 0))) {
        PyErr_Format(PyExc_ValueError, "%s must not be negative", what);
        ok = false;
    } else if (ok) {
        v = overflow > 0 ? PyLong_AsUnsignedLongLong(index) : (unsigned long long)signed_value;
        ok = !(v == (unsigned long long)-1 && PyErr_Occurred());
        if (ok && v > most) {
            PyErr_Format(PyExc_OverflowError, "%s is too large", what);
            ok = false;
        }
    }
    Py_DECREF(index);
    *value = v;
    return ok;
}

// The member's method, flags and size from Python integers.
static bool member_arguments(PyObject* method_arg, PyObject* flags_arg, PyObject* size_arg, unsigned* method,
                             unsigned* flags, uint64_t* size)
{
    unsigned long long m, f, s;
    if (!count_argument(method_arg, "method", UINT32_MAX, &m) || !count_argument(flags_arg, "flags", UINT32_MAX, &f) ||
        !count_argument(size_arg, "size", UINT64_MAX, &s))
        return false;
    *method = unsigned(m);
    *flags = unsigned(f);
    *size = s;
    return true;
}

// A decoder for the member, or NULL with ovrel.Error (method or flags it
// cannot take) or MemoryError raised.
static ovrel_decoder* open_decoder(PyObject* error_type, unsigned method, unsigned flags, uint64_t size)
{
    ovrel_decoder* decoder;
    ovrel_status status = ovrel_decoder_open(&decoder, method, flags, size, 0);
    if (status != OVREL_OK) raise_status(error_type, status);
    return decoder;
}

// ---- decoding into a bytes object -------------------------------------------

// One run of calls of ovrel_decode into a bytes object that grows as output
// comes: until the decoder ends or fails, wants input that is not there, or
// has given out `limit` bytes.
struct DecodeRun {
    ovrel_decoder* decoder;
    const uint8_t* in;
    size_t in_left;
    int in_done;
    uint64_t limit;     // the most bytes this run gives out
    uint64_t first;     // the first room, if the output is not yet made
    PyObject* output;   // the bytes object: `filled` bytes, maybe room after them
    Py_ssize_t filled;
    size_t room_left;   // room the last call left unused
    ovrel_status status;
};

// False, with MemoryError raised, when the output could not grow.
static bool run_decoder(DecodeRun& r)
{
    uint8_t no_room;  // where `out` points while there is no room at all
    for (;;) {
        Py_ssize_t capacity = r.output != nullptr ? PyBytes_GET_SIZE(r.output) : 0;
        if (r.filled == capacity && (uint64_t(capacity) < r.limit || r.output == nullptr)) {
            uint64_t grown = capacity == 0 ? r.first : 2 * uint64_t(capacity);
            if (grown > r.limit) grown = r.limit;
            if (grown > uint64_t(PY_SSIZE_T_MAX)) grown = uint64_t(PY_SSIZE_T_MAX);
            if (r.output != nullptr && grown == uint64_t(capacity)) {
                PyErr_NoMemory();  // output beyond what a bytes object holds
                return false;
            }
            if (r.output == nullptr) r.output = PyBytes_FromStringAndSize(nullptr, Py_ssize_t(grown));
            else if (_PyBytes_Resize(&r.output, Py_ssize_t(grown)) != 0) r.output = nullptr;
            if (r.output == nullptr) return false;
            capacity = Py_ssize_t(grown);
        }
        uint8_t* out = capacity > 0 ? reinterpret_cast<uint8_t*>(PyBytes_AS_STRING(r.output)) + r.filled : &no_room;
        size_t out_left = size_t(capacity - r.filled);
        size_t in_before = r.in_left, out_before = out_left;
        ovrel_status status;
        Py_BEGIN_ALLOW_THREADS
        status = ovrel_decode(r.decoder, &r.in, &r.in_left, r.in_done, &out, &out_left);
        Py_END_ALLOW_THREADS
        r.filled += Py_ssize_t(out_before - out_left);
        r.room_left = out_left;
        r.status = status;
        bool moved = r.in_left != in_before || out_left != out_before;
        if (status != OVREL_OK) return true;
        if (out_left == 0) {
            if (uint64_t(capacity) < r.limit) continue;  // more room
            return true;  // the bound is reached; the decoder may hold more
        }
        // Once in_done is set, a call with room always moves something or
        // ends, so the loop needs no guard of its own.
        if (!r.in_done && (r.in_left == 0 || !moved)) return true;  // it waits for more input
    }
}

// The run's output cut to the bytes given out; NULL, with the error raised,
// when that fails.
static PyObject* take_output(DecodeRun& r)
{
    if (r.output == nullptr) return PyBytes_FromStringAndSize(nullptr, 0);
    if (r.filled != PyBytes_GET_SIZE(r.output) && _PyBytes_Resize(&r.output, r.filled) != 0) r.output = nullptr;
    PyObject* output = r.output;
    r.output = nullptr;
    return output;
}

// ---- ovrel.decompress -------------------------------------------------------

static PyObject* module_decompress(PyObject* module, PyObject* args, PyObject* kwargs)
{
    static const char* keywords[] = {"data", "method", "flags", "size", nullptr};
    Py_buffer data;
    PyObject *method_arg, *flags_arg, *size_arg;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "y*OOO:decompress", const_cast<char**>(keywords), &data,
                                     &method_arg, &flags_arg, &size_arg))
        return nullptr;
    PyObject* error_type = state_of(module)->error_type;
    unsigned method, flags;
    uint64_t size;
    PyObject* result = nullptr;
    ovrel_decoder* decoder = nullptr;
    if (member_arguments(method_arg, flags_arg, size_arg, &method, &flags, &size) &&
        (decoder = open_decoder(error_type, method, flags, size)) != nullptr) {
        uint64_t first = FIRST_OUTPUT_PER_INPUT * uint64_t(data.len);
        if (first < uint64_t(FIRST_OUTPUT)) first = uint64_t(FIRST_OUTPUT);
        DecodeRun run{decoder, static_cast<const uint8_t*>(data.buf), size_t(data.len), 1, size, first, nullptr, 0, 0,
                      OVREL_OK};
        if (run_decoder(run)) {
            if (run.status == OVREL_END) result = take_output(run);
            else raise_status(error_type, run.status);
        }
        Py_XDECREF(run.output);
        ovrel_decoder_free(decoder);
    }
    PyBuffer_Release(&data);
    return result;
}

// ---- ovrel.Decompressor -----------------------------------------------------

struct Decompressor {
    PyObject_HEAD
    ovrel_decoder* decoder;
    PyObject* error_type;     // the Error of the module that made the type
    PyThread_type_lock lock;  // one call at a time, the GIL released while it decodes
    // The uncompressed size given to init. given never passes it, because decode_into_bytes limits
    // its buffer to the difference.
    uint64_t size;
    uint64_t given;          // output bytes handed out so far
    int64_t compress_size;   // -1 when not known
    uint64_t taken;          // input bytes taken toward compress_size
    // Owned by this object and grown with realloc, so it is released with free. The allocation may
    // stay after pending_size has gone back to 0; pending_size alone says whether input is
    // waiting.
    uint8_t* pending;        // input that a bound on the output left unread
    size_t pending_size;
    PyObject* beyond;        // input past compress_size: unused data at the end
    PyObject* unused_data;
    bool eof;
    bool needs_input;
    // Once set it is never cleared: each later decompress call raises the same error again without
    // touching the decoder.
    ovrel_status failure;    // the error that stopped the decoder, or OVREL_OK
};

// The module state behind the Decompressor type (which cannot be subclassed).
static ModuleState* state_of_type(PyTypeObject* type)
{
#if PY_VERSION_HEX >= 0x03090000
    return static_cast<ModuleState*>(PyType_GetModuleState(type));
#else
    // Python 3.8 links no module to a type: the type holds it as an attribute.
    PyObject* module = PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "_module");
    if (module == nullptr) return nullptr;
    ModuleState* state = state_of(module);
    Py_DECREF(module);  // the type keeps it
    return state;
#endif
}

static void lock_decompressor(Decompressor* self)
{
    // The first try does not wait, so an uncontended call keeps the GIL. If another thread holds
    // the lock, the GIL must be released while waiting: the holder needs it back to finish its
    // call, and both threads would otherwise wait for each other.
    if (!PyThread_acquire_lock(self->lock, 0)) {
        Py_BEGIN_ALLOW_THREADS
        PyThread_acquire_lock(self->lock, 1);
        Py_END_ALLOW_THREADS
    }
}

static int decompressor_init(Decompressor* self, PyObject* args, PyObject* kwargs)
{
    static const char* keywords[] = {"method", "flags", "size", "compress_size", nullptr};
    PyObject *method_arg, *flags_arg, *size_arg, *compress_size_arg = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOO|O:Decompressor", const_cast<char**>(keywords), &method_arg,
                                     &flags_arg, &size_arg, &compress_size_arg))
        return -1;
    if (self->decoder != nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "Decompressor is set up once");
        return -1;
    }
    ModuleState* state = state_of_type(Py_TYPE(self));
    if (state == nullptr) return -1;
    unsigned method, flags;
    uint64_t size;
    if (!member_arguments(method_arg, flags_arg, size_arg, &method, &flags, &size)) return -1;
    int64_t compress_size = -1;
    if (compress_size_arg != Py_None) {
        unsigned long long c;
        if (!count_argument(compress_size_arg, "compress_size", INT64_MAX, &c)) return -1;
        compress_size = int64_t(c);
    }
    if (self->lock == nullptr) self->lock = PyThread_allocate_lock();
    if (self->lock == nullptr) {
        PyErr_SetString(PyExc_MemoryError, "cannot allocate a lock");
        return -1;
    }
    self->decoder = open_decoder(state->error_type, method, flags, size);
    if (self->decoder == nullptr) return -1;
    Py_INCREF(state->error_type);
    Py_XSETREF(self->error_type, state->error_type);
    self->size = size;
    self->compress_size = compress_size;
    self->beyond = PyBytes_FromStringAndSize(nullptr, 0);
    self->unused_data = PyBytes_FromStringAndSize(nullptr, 0);
    if (self->beyond == nullptr || self->unused_data == nullptr) return -1;
    self->needs_input = true;
    return 0;
}

static void decompressor_dealloc(Decompressor* self)
{
    ovrel_decoder_free(self->decoder);
    if (self->lock != nullptr) PyThread_free_lock(self->lock);
    free(self->pending);
    Py_XDECREF(self->error_type);
    Py_XDECREF(self->beyond);
    Py_XDECREF(self->unused_data);
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

// Splits new input into what belongs to the member and what lies past its
// compressed size; the latter is kept whole as unused data for the end.
static bool take_input(Decompressor* self, const uint8_t* data, size_t size, size_t* taken)
{
    *taken = size;
    if (self->compress_size >= 0) {
        // Cannot wrap, since taken never exceeds compress_size. With a compress_size of 10 and 8
        // bytes taken, room is 2: of 5 new bytes, 2 go to the decoder and 3 are added to beyond.
        uint64_t room = uint64_t(self->compress_size) - self->taken;
        if (uint64_t(size) > room) {
            *taken = size_t(room);
            PyObject* more = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(data) + room,
                                                       Py_ssize_t(size - room));
            if (more == nullptr) return false;
            PyBytes_ConcatAndDel(&self->beyond, more);
            if (self->beyond == nullptr) {
                // The error stands; an empty tail keeps the object usable.
                self->beyond = PyBytes_FromStringAndSize(nullptr, 0);
                return false;
            }
        }
    }
    self->taken += *taken;
    return true;
}

static bool append_pending(Decompressor* self, const uint8_t* data, size_t size)
{
    // Nothing to add leaves the buffer as it is. This is the usual way to draw more output, with
    // data given as b''.
    if (size == 0) return true;
    // The result goes into a local first: when realloc fails, the old block is still valid and
    // still owned by self->pending.
    auto* grown = static_cast<uint8_t*>(realloc(self->pending, self->pending_size + size));
    if (grown == nullptr) return false;
    memcpy(grown + self->pending_size, data, size);
    self->pending = grown;
    self->pending_size += size;
    return true;
}

// Keeps what the decoder left of the call's input for the next call; `rest`
// lies in the pending bytes themselves when they were the call's input.
static bool keep_pending(Decompressor* self, const uint8_t* rest, size_t rest_size, bool from_pending)
{
    if (from_pending) {
        // Source and target overlap when the decoder took only a few bytes, so memcpy would not
        // do. The block keeps its size; only the count shrinks.
        memmove(self->pending, rest, rest_size);
        self->pending_size = rest_size;
        return true;
    }
    self->pending_size = 0;
    return append_pending(self, rest, rest_size);
}

// Decodes into a bytes object of at most `bound` bytes (negative: no bound
// but the member's size).
static PyObject* decode_into_bytes(Decompressor* self, const uint8_t* in, size_t in_left, Py_ssize_t bound)
{
    bool from_pending = in == self->pending && self->pending_size > 0;
    uint64_t limit = self->size - self->given;
    if (bound >= 0 && uint64_t(bound) < limit) limit = uint64_t(bound);
    int in_done = self->compress_size >= 0 && self->taken == uint64_t(self->compress_size);
    DecodeRun run{self->decoder, in, in_left, in_done, limit, uint64_t(FIRST_OUTPUT), nullptr, 0, 0, OVREL_OK};
    bool grew = run_decoder(run);
    self->given += uint64_t(run.filled);
    if (!grew) {
        // The decoder gave out bytes that are lost with the output: it cannot go on.
        Py_XDECREF(run.output);
        self->failure = OVREL_ERR_MEMORY;
        return nullptr;
    }
    if (run.status < 0) {
        Py_XDECREF(run.output);
        self->failure = run.status;
        return raise_status(self->error_type, run.status);
    }
    if (run.status == OVREL_END) {
        self->eof = true;
        self->needs_input = false;
        PyObject* unused = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(run.in), Py_ssize_t(run.in_left));
        if (unused != nullptr) PyBytes_Concat(&unused, self->beyond);
        if (unused == nullptr) {
            Py_XDECREF(run.output);
            return nullptr;
        }
        Py_SETREF(self->unused_data, unused);
        self->pending_size = 0;
    } else {
        // Stopped with room left, so for want of input; a full bound may
        // leave output in the decoder.
        self->needs_input = run.room_left > 0;
        if (!keep_pending(self, run.in, run.in_left, from_pending)) {
            Py_XDECREF(run.output);
            return PyErr_NoMemory();
        }
    }
    return take_output(run);
}

static PyObject* decompressor_decompress(Decompressor* self, PyObject* args, PyObject* kwargs)
{
    static const char* keywords[] = {"data", "max_length", nullptr};
    Py_buffer data;
    Py_ssize_t max_length = -1;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "y*|n:decompress", const_cast<char**>(keywords), &data,
                                     &max_length))
        return nullptr;
    if (self->decoder == nullptr) {
        PyBuffer_Release(&data);
        PyErr_SetString(PyExc_RuntimeError, "Decompressor was not set up");
        return nullptr;
    }
    lock_decompressor(self);
    PyObject* result = nullptr;
    size_t taken = 0;
    const auto* bytes = static_cast<const uint8_t*>(data.buf);
    if (self->eof) {
        PyErr_SetString(PyExc_EOFError, "End of stream already reached");
    } else if (self->failure != OVREL_OK) {
        raise_status(self->error_type, self->failure);
    } else if (take_input(self, bytes, size_t(data.len), &taken)) {
        if (self->pending_size == 0) {
            // Straight from the caller's buffer; what is left is copied.
            result = decode_into_bytes(self, bytes, taken, max_length);
        } else if (append_pending(self, bytes, taken)) {
            result = decode_into_bytes(self, self->pending, self->pending_size, max_length);
        } else {
            PyErr_NoMemory();
        }
    }
    PyThread_release_lock(self->lock);
    PyBuffer_Release(&data);
    return result;
}

static PyObject* decompressor_eof(Decompressor* self, void*) { return PyBool_FromLong(self->eof); }
static PyObject* decompressor_needs_input(Decompressor* self, void*) { return PyBool_FromLong(self->needs_input); }
static PyObject* decompressor_unused_data(Decompressor* self, void*)
{
    // Null only when __init__ did not get as far as creating it; reading the attribute still gives
    // b''.
    if (self->unused_data == nullptr) return PyBytes_FromStringAndSize(nullptr, 0);
    Py_INCREF(self->unused_data);
    return self->unused_data;
}

// The docstrings open with the signatures that inspect.signature reads.
static PyMethodDef decompressor_methods[] = {
    {"decompress", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(decompressor_decompress)),
     METH_VARARGS | METH_KEYWORDS,
     "decompress($self, /, data, max_length=-1)\n--\n\n"
     "Decodes data and returns the output it determines, at most max_length bytes\n"
     "when that is not negative; input left over is kept for the next call\n"
     "(needs_input is then False, and data may be b'')."},
    {nullptr, nullptr, 0, nullptr},
};

static PyGetSetDef decompressor_attributes[] = {
    {"eof", reinterpret_cast<getter>(decompressor_eof), nullptr, "True once all `size` bytes have been given out.",
     nullptr},
    {"needs_input", reinterpret_cast<getter>(decompressor_needs_input), nullptr,
     "False when decompress() can give out more before it needs new input.", nullptr},
    {"unused_data", reinterpret_cast<getter>(decompressor_unused_data), nullptr,
     "Input found after the member's end; b'' until eof.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

static const char DECOMPRESSOR_DOC[] =
    "Decompressor(method, flags, size, compress_size=None)\n--\n\n"
    "A decoder for one member: method 1..6, the general-purpose bit flags (bits 1\n"
    "and 2 choose the implode variant) and the uncompressed size. With\n"
    "compress_size, input past that many bytes is unused data, and the decoder\n"
    "knows when the member's data has ended (a cut member raises Error).";

static PyType_Slot decompressor_slots[] = {
    {Py_tp_doc, const_cast<char*>(DECOMPRESSOR_DOC)},
    {Py_tp_new, reinterpret_cast<void*>(PyType_GenericNew)},
    {Py_tp_init, reinterpret_cast<void*>(decompressor_init)},
    {Py_tp_dealloc, reinterpret_cast<void*>(decompressor_dealloc)},
    {Py_tp_methods, decompressor_methods},
    {Py_tp_getset, decompressor_attributes},
    {0, nullptr},
};

// Without Py_TPFLAGS_BASETYPE, Python code cannot derive from the type. It takes no part in cyclic
// garbage collection, and the objects it holds are plain bytes, which cannot form a cycle.
static PyType_Spec decompressor_spec = {
    "ovrel.Decompressor", sizeof(Decompressor), 0, Py_TPFLAGS_DEFAULT, decompressor_slots,
};

// Before Python 3.10 a heap type keeps its docstring without the
// signature; the signature is put back where __text_signature__ reads it.
static bool keep_text_signature(PyObject* type, const char* doc)
{
#if PY_VERSION_HEX < 0x030A0000
    size_t size = strlen(doc) + 1;
    auto* copy = static_cast<char*>(PyObject_Malloc(size));
    if (copy == nullptr) return false;
    memcpy(copy, doc, size);
    auto* t = reinterpret_cast<PyTypeObject*>(type);
    PyObject_Free(const_cast<char*>(t->tp_doc));
    t->tp_doc = copy;
#else
    (void)type;
    (void)doc;
#endif
    return true;
}

// ---- the module ------------------------------------------------------------

static PyObject* module_library_version(PyObject*, PyObject*) { return PyUnicode_FromString(ovrel_version()); }

static PyMethodDef module_methods[] = {
    {"decompress", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(module_decompress)),
     METH_VARARGS | METH_KEYWORDS,
     "decompress($module, /, data, method, flags, size)\n--\n\n"
     "Decodes a whole member held in data into its `size` bytes. The output grows\n"
     "as it is decoded, so a size that the data cannot fill costs no memory."},
    {"library_version", module_library_version, METH_NOARGS,
     "library_version($module, /)\n--\n\nThe version of libovrel in use."},
    {nullptr, nullptr, 0, nullptr},
};

// Adds value to the module under name, taking the reference in every case.
static int add_object(PyObject* module, const char* name, PyObject* value)
{
    if (value == nullptr) return -1;
    if (PyModule_AddObject(module, name, value) != 0) {
        Py_DECREF(value);
        return -1;
    }
    return 0;
}

static int module_exec(PyObject* module)
{
    ModuleState* state = state_of(module);
    state->error_type = PyErr_NewExceptionWithDoc("ovrel.Error",
                                                  "A decoder's error: `status` is its code, `name` its name "
                                                  "(OVREL_ERR_DATA, ...).",
                                                  PyExc_ValueError, nullptr);
    if (state->error_type == nullptr) return -1;
#if PY_VERSION_HEX >= 0x03090000
    state->decompressor_type = PyType_FromModuleAndSpec(module, &decompressor_spec, nullptr);
#else
    state->decompressor_type = PyType_FromSpec(&decompressor_spec);
    if (state->decompressor_type != nullptr &&
        PyObject_SetAttrString(state->decompressor_type, "_module", module) != 0)
        return -1;
#endif
    if (state->decompressor_type == nullptr || !keep_text_signature(state->decompressor_type, DECOMPRESSOR_DOC))
        return -1;
    Py_INCREF(state->error_type);
    Py_INCREF(state->decompressor_type);
    if (add_object(module, "Error", state->error_type) != 0 ||
        add_object(module, "Decompressor", state->decompressor_type) != 0 ||
        add_object(module, "__version__", PyUnicode_FromString(OVREL_VERSION_TEXT)) != 0)
        return -1;
    for (const StatusName& s : STATUS_NAMES)
        if (PyModule_AddIntConstant(module, s.attribute, s.status) != 0) return -1;
    return 0;
}

static int module_traverse(PyObject* module, visitproc visit, void* arg)
{
    ModuleState* state = state_of(module);
    Py_VISIT(state->error_type);
    Py_VISIT(state->decompressor_type);
    return 0;
}

static int module_clear(PyObject* module)
{
    ModuleState* state = state_of(module);
    Py_CLEAR(state->error_type);
    Py_CLEAR(state->decompressor_type);
    return 0;
}

static void module_free(void* module) { module_clear(static_cast<PyObject*>(module)); }

static PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
#if PY_VERSION_HEX >= 0x030C0000
    // No state outside the module's own, and the library has none at all.
    {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
#endif
    {0, nullptr},
};

static PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "ovrel._ovrel",
    "Decoders of the ZIP compression methods 1 to 6.",
    sizeof(ModuleState),
    module_methods,
    module_slots,
    module_traverse,
    module_clear,
    module_free,
};

// Exported by hand: the package is built with hidden visibility, and Python
// 3.8's PyMODINIT_FUNC does not mark the function.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit__ovrel(void)
{
    return PyModuleDef_Init(&module_definition);
}
