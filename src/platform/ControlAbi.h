#pragma once
/*
 * The binary interface between a host and a control library. Plain C, so the
 * two sides share no C++ object layout and no exception ever crosses it.
 *
 * A control library exports four functions with C linkage:
 *
 *   int32_t DllRegisterServer(void);
 *       Writes the library's classes into the per-user control registry
 *       (class identifier, programmatic name, absolute library path).
 *   int32_t DllUnregisterServer(void);
 *       Removes them again.
 *   int32_t DllGetClassObject(const char* classId, int32_t abiVersion,
 *                             const KcClassFactory** factory);
 *       Hands out the factory of one class; KC_E_CLASS_NOT_AVAILABLE for a
 *       class the library does not hold, KC_E_VERSION when abiVersion is not
 *       KC_ABI_VERSION. The factory lives as long as the library.
 *   int32_t DllCanUnloadNow(void);
 *       KC_OK when no instance is alive, KC_FALSE while one is.
 *
 * A factory creates instances; each instance is released exactly once by its
 * host. Every call reports failure through its result code; calls that can
 * fail for a reason the operator should read also fill a KcError.
 *
 * Values passed in are owned by the caller and valid for the call only. A
 * text value in a result is owned by the instance and stays valid until the
 * next call on that instance.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KC_ABI_VERSION 1

/* Result codes. */
#define KC_OK 0
#define KC_FALSE 1
#define KC_E_FAIL (-1)                /* the call failed; see the KcError */
#define KC_E_CLASS_NOT_AVAILABLE (-2) /* DllGetClassObject: unknown class */
#define KC_E_VERSION (-3)             /* DllGetClassObject: other ABI version */

/* Kinds of member call. */
#define KC_GET 1    /* read a property */
#define KC_PUT 2    /* write a property; the value is the last argument */
#define KC_METHOD 3 /* call a method */

/* Types of KcValue. */
#define KC_EMPTY 0
#define KC_INT32 1
#define KC_DOUBLE 2
#define KC_BOOL 3
#define KC_TEXT 4

typedef struct KcValue {
    int32_t type;
    int32_t int32;        /* KC_INT32; KC_BOOL: 0 or 1 */
    double real;          /* KC_DOUBLE */
    const uint16_t* text; /* KC_TEXT: UTF-16, not terminated */
    int32_t textLength;   /* KC_TEXT: in UTF-16 units */
} KcValue;

#define KC_MESSAGE_SIZE 512

typedef struct KcError {
    int32_t number;                /* run-time error number */
    char message[KC_MESSAGE_SIZE]; /* UTF-8, terminated, possibly shortened */
} KcError;

typedef struct KcControl KcControl;

typedef struct KcControlVtbl {
    /* Calls member memberId; on KC_E_FAIL the error is filled and the
       result stays KC_EMPTY. */
    int32_t (*invoke)(KcControl* self, int32_t memberId, int32_t kind, const KcValue* args,
                      int32_t argCount, KcValue* result, KcError* error);
    /* The control's face, a QWidget* the host may place on its window. The
       instance keeps ownership; should the face be deleted first, the
       instance's later calls fail with an error instead of crashing. */
    void* (*widget)(KcControl* self);
    /* Ends the instance (and its face, when still there). */
    void (*release)(KcControl* self);
} KcControlVtbl;

struct KcControl {
    const KcControlVtbl* vtbl;
};

typedef struct KcClassFactory {
    int32_t abiVersion;
    /* KC_OK with *instance set, or KC_E_FAIL with the error filled. */
    int32_t (*createInstance)(KcControl** instance, KcError* error);
} KcClassFactory;

typedef int32_t (*KcRegisterServerFn)(void);
typedef int32_t (*KcUnregisterServerFn)(void);
typedef int32_t (*KcGetClassObjectFn)(const char* classId, int32_t abiVersion,
                                      const KcClassFactory** factory);
typedef int32_t (*KcCanUnloadNowFn)(void);

#ifdef __cplusplus
}
#endif
