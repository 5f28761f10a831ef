// ovrel._ovrel: the C interface's decoders for Python, in the shape of the
// standard library's decompressor objects (bz2, lzma): decompress(data,
// max_length), eof, needs_input, unused_data; a one-call decompress for a
// member in memory; ovrel.Error for every status that is an error.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <pythread.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ovrel.h"

// First output buffer of a call; it doubles as needed up to the call's bound.
constexpr Py_ssize_t FIRST_OUTPUT = 64 * 1024;

// Set once while the module is initialised. This static keeps a reference of its own besides the
// module's, so raise_status can use the type even if Python code deletes the module's attribute.
static PyObject* error_type;  // ovrel.Error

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
// name as its `name`; returns NULL for the caller to return.
static PyObject* raise_status(ovrel_status status)
{
    // Short memory becomes Python's own MemoryError, so code that catches only ovrel.Error does
    // not catch it.
    if (status == OVREL_ERR_MEMORY) return PyErr_NoMemory();
    PyObject* message = PyUnicode_FromFormat("%s: %s", status_name(status), ovrel_status_text(status));
    PyObject* error = message != nullptr ? PyObject_CallFunctionObjArgs(error_type, message, nullptr) : nullptr;
    PyObject* code = PyLong_FromLong(status);
    PyObject* name = PyUnicode_FromString(status_name(status));
    // Both attributes must be on the exception before it is raised. If a step fails,
    // PyErr_SetObject is not reached and the Python error set by the failing call is what the
    // caller sees.
    if (error != nullptr && code != nullptr && name != nullptr && PyObject_SetAttrString(error, "status", code) == 0 &&
        PyObject_SetAttrString(error, "name", name) == 0)
        PyErr_SetObject(error_type, error);
    // PyErr_SetObject takes its own reference, so these are dropped on success as well. The X
    // forms accept the objects that could not be made.
    Py_XDECREF(message);
    Py_XDECREF(error);
    Py_XDECREF(code);
    Py_XDECREF(name);
    return nullptr;
}

// The member's method, flags and size from Python integers, range-checked.
static bool member_arguments(PyObject* method_arg, PyObject* flags_arg, PyObject* size_arg, unsigned* method,
                             unsigned* flags, uint64_t* size)
{
    // The conversion answers -1 on failure, but the same bits are also the largest valid value;
    // PyErr_Occurred tells the two apart. Negative numbers and objects that are not integers are
    // turned away here with the exception already set.
    unsigned long m = PyLong_AsUnsignedLong(method_arg);
    if (m == (unsigned long)-1 && PyErr_Occurred()) return false;
    unsigned long f = PyLong_AsUnsignedLong(flags_arg);
    if (f == (unsigned long)-1 && PyErr_Occurred()) return false;
    unsigned long long s = PyLong_AsUnsignedLongLong(size_arg);
    if (s == (unsigned long long)-1 && PyErr_Occurred()) return false;
    // Where unsigned long has 64 bits, a method of 4294967297 would be cut to 1 by the casts below
    // and pass for a valid one. The outputs are written only after every check has passed.
    if (m > UINT32_MAX || f > UINT32_MAX) {
        PyErr_SetString(PyExc_OverflowError, "method and flags must fit in 32 bits");
        return false;
    }
    *method = unsigned(m);
    *flags = unsigned(f);
    *size = s;
    return true;
}

// ---- ovrel.decompress -------------------------------------------------------

static PyObject* module_decompress(PyObject*, PyObject* args, PyObject* kwargs)
{
    static const char* keywords[] = {"data", "method", "flags", "size", nullptr};
    Py_buffer data;
    PyObject *method_arg, *flags_arg, *size_arg;
    // A successful parse leaves the "y*" buffer held, so every path from here on must reach
    // PyBuffer_Release. A failed parse holds nothing and may return at once.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "y*OOO:decompress", const_cast<char**>(keywords), &data,
                                     &method_arg, &flags_arg, &size_arg))
        return nullptr;
    unsigned method, flags;
    uint64_t size;
    PyObject* result = nullptr;
    if (member_arguments(method_arg, flags_arg, size_arg, &method, &flags, &size)) {
        // A bytes object cannot be longer than PY_SSIZE_T_MAX. Without this test the cast below
        // could turn a huge size into a negative length.
        if (size > uint64_t(PY_SSIZE_T_MAX)) {
            PyErr_NoMemory();
        } else if ((result = PyBytes_FromStringAndSize(nullptr, Py_ssize_t(size))) != nullptr) {
            // The bytes object is still uninitialised and known to this call alone, which is why
            // it may be filled in place while other Python threads run.
            auto* out = reinterpret_cast<uint8_t*>(PyBytes_AS_STRING(result));
            ovrel_status status;
            Py_BEGIN_ALLOW_THREADS
            status = ovrel_decode_all(method, flags, static_cast<const uint8_t*>(data.buf), size_t(data.len), out,
                                      size);
            Py_END_ALLOW_THREADS
            if (status != OVREL_END && status != OVREL_OK) {
                // The partly filled object is dropped and result becomes null, so that the return
                // below reports the exception raised next.
                Py_CLEAR(result);
                raise_status(status);
            }
        }
    }
    PyBuffer_Release(&data);
    return result;
}

// ---- ovrel.Decompressor -----------------------------------------------------

struct Decompressor {
    // Must stay the first member, since Python handles the object through a PyObject pointer. The
    // generic allocation fills the rest with zeros, and the null checks in init, decompress and
    // dealloc rely on that.
    PyObject_HEAD
    ovrel_decoder* decoder;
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
    // A second __init__ on the same object would replace a decoder that may be in use and leave
    // the counters at odds with it. After a failure before the decoder exists, init may be called
    // again.
    if (self->decoder != nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "Decompressor is set up once");
        return -1;
    }
    unsigned method, flags;
    uint64_t size;
    if (!member_arguments(method_arg, flags_arg, size_arg, &method, &flags, &size)) return -1;
    int64_t compress_size = -1;
    if (compress_size_arg != Py_None) {
        long long c = PyLong_AsLongLong(compress_size_arg);
        if (c == -1 && PyErr_Occurred()) return -1;
        // -1 is the internal mark for an unknown size, so a negative number from the caller must
        // not get through. Zero is allowed and makes all input unused data.
        if (c < 0) {
            PyErr_SetString(PyExc_ValueError, "compress_size must not be negative");
            return -1;
        }
        compress_size = c;
    }
    // Checked before the decoder is made, so that a null decoder below leaves only the flags or
    // short memory as the cause.
    if (method < 1 || method > 6) {
        raise_status(OVREL_ERR_METHOD);
        return -1;
    }
    // A lock left by an earlier failed init is used again. It is made before the decoder, so a
    // decoder that is not null implies a lock; decompress tests only the decoder before locking.
    if (self->lock == nullptr) self->lock = PyThread_allocate_lock();
    if (self->lock == nullptr) {
        PyErr_SetString(PyExc_MemoryError, "cannot allocate a lock");
        return -1;
    }
    self->decoder = ovrel_decoder_new(method, flags, size);
    if (self->decoder == nullptr) {
        // Refused flags or short memory: the one-call form tells which.
        ovrel_status status = ovrel_decode_all(method, flags, nullptr, 0, nullptr, 0);
        raise_status(status == OVREL_ERR_METHOD ? OVREL_ERR_METHOD : OVREL_ERR_MEMORY);
        return -1;
    }
    self->size = size;
    self->compress_size = compress_size;
    // Both start as empty bytes objects rather than null: take_input appends to beyond, and
    // unused_data must read as b'' until the end.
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
    Py_XDECREF(self->beyond);
    Py_XDECREF(self->unused_data);
    // The type is read before the object's memory goes. Instances of a type made from a spec hold
    // a reference to it, and that one is given back last.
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
    // The size test matters because an empty call can arrive with a null pointer that equals a
    // null pending. It must be settled now, as the decoder moves `in` on.
    bool from_pending = in == self->pending && self->pending_size > 0;
    uint64_t rest_of_member = self->size - self->given;
    uint64_t limit = rest_of_member;
    // The smaller of the caller's bound and what the member still owes wins: with size 100000,
    // 90000 given and max_length 20000, the limit is 10000.
    if (bound >= 0 && uint64_t(bound) < limit) limit = uint64_t(bound);
    if (limit > uint64_t(PY_SSIZE_T_MAX)) limit = uint64_t(PY_SSIZE_T_MAX);
    Py_ssize_t capacity = Py_ssize_t(limit < uint64_t(FIRST_OUTPUT) ? limit : uint64_t(FIRST_OUTPUT));
    PyObject* result = PyBytes_FromStringAndSize(nullptr, capacity);
    if (result == nullptr) return nullptr;
    Py_ssize_t filled = 0;
    // take_input has already counted this call's bytes, so this is true as soon as the last
    // compressed byte is in hand. Without a compress_size it stays 0, and a cut member just keeps
    // asking for input.
    int in_done = self->compress_size >= 0 && self->taken == uint64_t(self->compress_size);
    ovrel_status status = OVREL_OK;
    size_t out_left = 0;
    uint8_t no_room;  // where `out` points while there is no room at all
    for (;;) {
        if (filled == capacity && uint64_t(capacity) < limit) {
            // Doubles without passing the limit, and compares with half of it so that the product
            // cannot overflow. For a limit of 200000 the buffer goes 65536, 131072, 200000.
            Py_ssize_t grown = capacity <= Py_ssize_t(limit) / 2 ? capacity * 2 : Py_ssize_t(limit);
            if (grown == 0) grown = Py_ssize_t(limit);
            // On failure the resize frees the object and sets result to null, so there is nothing
            // left to release.
            if (_PyBytes_Resize(&result, grown) != 0) return nullptr;
            capacity = grown;
        }
        // Worked out afresh on every round, because a resize may have moved the bytes.
        uint8_t* out = capacity > 0 ? reinterpret_cast<uint8_t*>(PyBytes_AS_STRING(result)) + filled : &no_room;
        out_left = size_t(capacity - filled);
        // The decoder advances both pointers and lowers both counts; the old counts show what it
        // produced and whether it moved at all.
        size_t in_before = in_left, out_before = out_left;
        Py_BEGIN_ALLOW_THREADS
        status = ovrel_decode(self->decoder, &in, &in_left, in_done, &out, &out_left);
        Py_END_ALLOW_THREADS
        filled += Py_ssize_t(out_before - out_left);
        bool progress = in_left != in_before || out_left != out_before;
        if (status != OVREL_OK) break;
        // When the input is known to be complete the loop goes on instead, so that the decoder can
        // hand out what it holds or report an end or an error.
        if (in_left == 0 && out_left > 0 && !in_done) break;  // more input is needed
        if (out_left == 0 && uint64_t(capacity) >= limit) break;  // the bound is reached
        // Neither input nor output moved although there was room, so another round would change
        // nothing and the loop would not end. With a full buffer below the limit, the next round
        // grows it first.
        if (!progress && out_left > 0) break;
    }
    self->given += uint64_t(filled);
    // Output decoded in this call before the error is dropped with the result; the caller gets the
    // exception only.
    if (status < 0) {
        Py_DECREF(result);
        self->failure = status;
        return raise_status(status);
    }
    if (status == OVREL_END) {
        self->eof = true;
        self->needs_input = false;
        // Copied while `in` still points at live bytes, either the caller's buffer or pending.
        // What the decoder left comes first and beyond follows, which is their order in the
        // original input.
        PyObject* unused = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(in), Py_ssize_t(in_left));
        if (unused == nullptr) {
            Py_DECREF(result);
            return nullptr;
        }
        if (self->beyond != nullptr) PyBytes_Concat(&unused, self->beyond);
        if (unused == nullptr) {
            Py_DECREF(result);
            return nullptr;
        }
        Py_SETREF(self->unused_data, unused);
        // The leftover now lives in unused_data, so pending holds nothing more to decode.
        self->pending_size = 0;
    } else {
        // Stopped with room left, so for want of input; a full bound may
        // leave output in the decoder.
        self->needs_input = out_left > 0;
        if (!keep_pending(self, in, in_left, from_pending)) {
            Py_DECREF(result);
            return PyErr_NoMemory();
        }
    }
    // Cuts the object to the bytes really written; the space behind them was never initialised.
    if (filled != capacity && _PyBytes_Resize(&result, filled) != 0) return nullptr;
    return result;
}

static PyObject* decompressor_decompress(Decompressor* self, PyObject* args, PyObject* kwargs)
{
    static const char* keywords[] = {"data", "max_length", nullptr};
    Py_buffer data;
    Py_ssize_t max_length = -1;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "y*|n:decompress", const_cast<char**>(keywords), &data,
                                     &max_length))
        return nullptr;
    // An object made by __new__ without a successful __init__ has no decoder and perhaps no lock,
    // so this test has to come before locking.
    if (self->decoder == nullptr) {
        PyBuffer_Release(&data);
        PyErr_SetString(PyExc_RuntimeError, "Decompressor was not set up");
        return nullptr;
    }
    // From here to the release there must be no early return: a path that skipped it would leave
    // the lock held and block the next call for good.
    lock_decompressor(self);
    PyObject* result = nullptr;
    size_t taken = 0;
    const auto* bytes = static_cast<const uint8_t*>(data.buf);
    // State is examined only under the lock, since a call that had to wait may find that the one
    // before it reached the end or failed. In both cases the new data is ignored.
    if (self->eof) {
        PyErr_SetString(PyExc_EOFError, "End of stream already reached");
    } else if (self->failure != OVREL_OK) {
        raise_status(self->failure);
    } else if (take_input(self, bytes, size_t(data.len), &taken)) {
        if (self->pending_size == 0) {
            // Straight from the caller's buffer; what is left is copied.
            result = decode_into_bytes(self, bytes, taken, max_length);
        } else if (append_pending(self, bytes, taken)) {
            // Older input must be decoded first, so the new bytes are joined behind it and the
            // whole is read from pending. With b'' this simply continues with what was kept.
            result = decode_into_bytes(self, self->pending, self->pending_size, max_length);
        } else {
            PyErr_NoMemory();
        }
    }
    PyThread_release_lock(self->lock);
    // The buffer is held until decoding is over, which keeps a bytearray, for one, from being
    // resized while the GIL is released.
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

// Functions with keywords take three arguments while PyCFunction has two. METH_KEYWORDS makes
// Python call with all three, so flag and signature must change together; the step through void
// (*)() keeps compilers from warning about the cast.
static PyMethodDef decompressor_methods[] = {
    {"decompress", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(decompressor_decompress)),
     METH_VARARGS | METH_KEYWORDS,
     "decompress(data, max_length=-1) -> bytes\n\n"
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

// The entry with slot 0 ends the list, so new slots go before it.
static PyType_Slot decompressor_slots[] = {
    {Py_tp_doc, const_cast<char*>(
                    "Decompressor(method, flags, size, compress_size=None)\n\n"
                    "A decoder for one member: method 1..6, the general-purpose bit flags (bits 1\n"
                    "and 2 choose the implode variant) and the uncompressed size. With\n"
                    "compress_size, input past that many bytes is unused data, and the decoder\n"
                    "knows when the member's data has ended (a cut member raises Error).")},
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

// ---- the module ------------------------------------------------------------

static PyObject* module_library_version(PyObject*, PyObject*) { return PyUnicode_FromString(ovrel_version()); }

static PyMethodDef module_methods[] = {
    {"decompress", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(module_decompress)),
     METH_VARARGS | METH_KEYWORDS,
     "decompress(data, method, flags, size) -> bytes\n\n"
     "Decodes a whole member held in data into its `size` bytes."},
    {"library_version", module_library_version, METH_NOARGS, "The version of libovrel in use."},
    {nullptr, nullptr, 0, nullptr},
};

// The -1 says that the module keeps state in globals, here error_type, and so does not support
// being set up separately in several interpreters.
static PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, "ovrel._ovrel", "Decoders of the ZIP compression methods 1 to 6.", -1, module_methods,
    nullptr, nullptr, nullptr, nullptr,
};

PyMODINIT_FUNC PyInit__ovrel(void)
{
    PyObject* module = PyModule_Create(&module_definition);
    if (module == nullptr) return nullptr;
    error_type = PyErr_NewExceptionWithDoc("ovrel.Error",
                                           "A decoder's error: `status` is its code, `name` its name "
                                           "(OVREL_ERR_DATA, ...).",
                                           nullptr, nullptr);
    PyObject* type = PyType_FromSpec(&decompressor_spec);
    // PyModule_AddObject takes over the reference only when it succeeds, so type is released here
    // on failure but not after success.
    if (error_type == nullptr || type == nullptr || PyModule_AddObject(module, "Decompressor", type) != 0) {
        Py_XDECREF(type);
        Py_DECREF(module);
        return nullptr;
    }
    // The module takes over one reference and the static pointer needs another.
    Py_INCREF(error_type);
    if (PyModule_AddObject(module, "Error", error_type) != 0) {
        Py_DECREF(module);
        return nullptr;
    }
    for (const StatusName& s : STATUS_NAMES)
        if (PyModule_AddIntConstant(module, s.attribute, s.status) != 0) {
            Py_DECREF(module);
            return nullptr;
        }
    return module;
}
