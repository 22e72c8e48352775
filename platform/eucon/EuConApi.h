#pragma once

// The C face of the EuCon client library as this program binds it: the handle, callback and
// staging-buffer types, and the list of every entry point the bridge calls, with its signature.
// The client library exports each entry under its name; the binding (EuConBinding.h) looks them up
// one by one on first use. Every entry that returns a status returns 0 for success; entries marked
// as value entries return their value (0, false or null when they cannot be bound).

#include <cstdint>

extern "C" {

// An object of the client library (node, processor, control, primitive, value table).
typedef struct EuObject_* EuHandle;

// Node callback: an event with two lists of records (for event 65: meters that left the display and
// meters now on display, EuMeterRecordSize bytes each).
typedef void (*EuNodeCallbackFn)(void* user, int event, const void* firstList, unsigned firstCount,
                                 const void* secondList, unsigned secondCount);

// The four hooks of a processor, in the client library's order. The primitive hook carries the
// event, a second argument, the control id, the member id inside an array control, the primitive's
// index in its control, the primitive itself, its new value index and a last argument.
typedef int (*EuConfirmValueFn)(void* user, int event, int controlId, int memberId, int primitiveIndex);
typedef int (*EuPrimitiveFn)(void* user, int event, int arg2, int controlId, int memberId, int primitiveIndex,
                             EuHandle primitive, unsigned short valueIndex, void* last);
typedef int (*EuControlFn)(void* user, int event, int controlId, int memberId);
typedef int (*EuProcessorFn)(void* user, int event);
struct EuProcessorHooks {
  EuConfirmValueFn confirmValue;
  EuPrimitiveFn primitive;
  EuControlFn control;
  EuProcessorFn processor;
};

// Size of one meter record of node event 65, and where the bridge reads its fields.
enum : unsigned {
  EuMeterRecordSize = 72,
  EuMeterRecordHandleAt = 0,   // 8 bytes
  EuMeterRecordIndexAt = 12,   // 4 bytes
  EuMeterRecordFormatAt = 16,  // 4 bytes: channel count in bits 27..31
  EuMeterRecordUserIdAt = 60,  // 4 bytes
};

// Staging buffers of one meter batch, handed out by EuNodeBatchedMeterLockAndGetStagingBuffers and
// valid until EuNodeBatchedMeterUnlock. The writer fills one entry per meter it selects, in order,
// and sets `used` to the number of entries filled; entries beyond `capacity` cannot be staged.
enum : unsigned { EuMeterMaxChannels = 32, EuMeterValuesPerChannel = 2 };
struct EuMeterStagingEntry {
  std::uint64_t meter;  // handle, index and format as the node callback reported them
  std::uint32_t index;
  std::uint32_t format;
  float values[EuMeterMaxChannels][EuMeterValuesPerChannel];
  std::uint8_t channelFlags[EuMeterMaxChannels];  // bit n = flag n of that channel
  std::uint8_t meterFlags;                        // bit n = flag n of the meter
  std::uint8_t pad[3];
  std::uint32_t writtenChannels;  // bit k: channel k was written in this batch
};
struct EuMeterStaging {
  unsigned capacity;
  unsigned used;
  EuMeterStagingEntry* entries;
};

}  // extern "C"

// Every entry point: EU_STATUS(name, (parameters), (arguments)) for entries that return a status,
// EU_VALUE(name, type, (parameters), (arguments)) for entries that return a value.
#define EU_CONTROL_KINDS(X) \
  X(Fader) X(Switch) X(SwitchArray) X(Knob) X(KnobCell) X(KnobCellArray) X(MultiMeter) X(TextDisplay) X(Graph)

#define EU_CONTROL_CTOR_ENTRIES(Kind)                         \
  EU_STATUS(EuControl##Kind##Create, (EuHandle * out), (out)) \
  EU_STATUS(EuControl##Kind##Destroy, (EuHandle control), (control))

#define EU_ENTRIES                                                                                           \
  /* manager */                                                                                              \
  EU_STATUS(EuConManagerInitializeV21, (int major, int minor), (major, minor))                               \
  EU_STATUS(EuConManagerDestroy, (), ())                                                                     \
  /* node registry */                                                                                        \
  EU_STATUS(EuConRegisterNode, (EuHandle node, const char* text), (node, text))                              \
  EU_STATUS(EuConUnregisterNode, (EuHandle node), (node))                                                    \
  /* node */                                                                                                 \
  EU_STATUS(EuNodeCreate, (EuNodeCallbackFn callback, void* user, EuHandle* out), (callback, user, out))     \
  EU_STATUS(EuNodeDestroy, (EuHandle node), (node))                                                          \
  EU_STATUS(EuNodeFreeze, (EuHandle node), (node))                                                           \
  EU_STATUS(EuNodeThaw, (EuHandle node), (node))                                                             \
  EU_STATUS(EuNodeRefresh, (EuHandle node), (node))                                                          \
  EU_VALUE(EuNodeNodeIsFrozen, int, (EuHandle node), (node))                                                 \
  EU_STATUS(EuNodeSyncNode, (EuHandle node), (node))                                                         \
  EU_STATUS(EuNodeSetPersistenceID, (EuHandle node, const char* id), (node, id))                             \
  EU_STATUS(EuNodeRegisterProcessor, (EuHandle node, EuHandle processor), (node, processor))                 \
  EU_STATUS(EuNodeUnregisterProcessor, (EuHandle node, EuHandle processor), (node, processor))               \
  EU_STATUS(EuNodeBatchedMeterLockAndGetStagingBuffers, (EuHandle node, EuMeterStaging * *staging),          \
            (node, staging))                                                                                 \
  EU_STATUS(EuNodeBatchedMeterUnlock, (EuHandle node), (node))                                               \
  /* table manager */                                                                                        \
  EU_STATUS(EuTableManagerAddTable, (const char* name, EuHandle table), (name, table))                       \
  EU_STATUS(EuTableManagerRemoveTable, (const char* name), (name))                                           \
  EU_VALUE(EuTableManagerGetTableByName, EuHandle, (const char* name), (name))                               \
  /* value table */                                                                                          \
  EU_STATUS(EuPrimitiveTableCreate, (EuHandle * out), (out))                                                 \
  EU_STATUS(EuPrimitiveTableDestroy, (EuHandle table), (table))                                              \
  EU_STATUS(EuPrimitiveTableInitializeV21, (EuHandle table, int type, int count), (table, type, count))      \
  EU_STATUS(EuPrimitiveTableLoadValueTableInterpolatedInt, (EuHandle table, int from, int to),               \
            (table, from, to))                                                                               \
  EU_STATUS(EuPrimitiveTableLoadValueTableInterpolatedFloatV21,                                              \
            (EuHandle table, float from, float to, int mode), (table, from, to, mode))                       \
  EU_STATUS(EuPrimitiveTableLoadValueAtInt, (EuHandle table, int index, int value), (table, index, value))   \
  EU_STATUS(                                                                                                 \
      EuPrimitiveTableLoadValueAtStringAll,                                                                  \
      (EuHandle table, int index, const char* shortText, const char* mediumText, const char* longText),      \
      (table, index, shortText, mediumText, longText))                                                       \
  /* processor */                                                                                            \
  EU_STATUS(EuProcessorCreate, (const EuProcessorHooks* hooks, void* user, EuHandle* out),                   \
            (hooks, user, out))                                                                              \
  EU_STATUS(EuProcessorDestroy, (EuHandle processor), (processor))                                           \
  EU_STATUS(EuProcessorAddControl, (EuHandle processor, EuHandle control), (processor, control))             \
  EU_STATUS(EuProcessorRemoveControl, (EuHandle processor, EuHandle control), (processor, control))          \
  EU_STATUS(EuProcessorSetPersistenceID, (EuHandle processor, const char* id), (processor, id))              \
  EU_STATUS(EuProcessorFreeze, (EuHandle processor), (processor))                                            \
  EU_STATUS(EuProcessorThaw, (EuHandle processor), (processor))                                              \
  EU_STATUS(EuProcessorRefresh, (EuHandle processor), (processor))                                           \
  /* common attributes of nodes, processors and controls */                                                  \
  EU_STATUS(EuCommonSetAttributeInt32Int32, (EuHandle object, int key, int value, int option),               \
            (object, key, value, option))                                                                    \
  EU_STATUS(EuCommonSetAttributeInt32String, (EuHandle object, int key, const char* text),                   \
            (object, key, text))                                                                             \
  /* control objects */                                                                                      \
  EU_CONTROL_KINDS(EU_CONTROL_CTOR_ENTRIES)                                                                  \
  /* controls */                                                                                             \
  EU_STATUS(EuControlSetId, (EuHandle control, int id), (control, id))                                       \
  EU_STATUS(EuControlSetPersistenceID, (EuHandle control, const char* id), (control, id))                    \
  EU_STATUS(EuControlFreeze, (EuHandle control), (control))                                                  \
  EU_STATUS(EuControlThaw, (EuHandle control), (control))                                                    \
  EU_STATUS(EuControlRefresh, (EuHandle control), (control))                                                 \
  EU_VALUE(EuControlFaderGetPrimitiveV21, EuHandle, (EuHandle control, int index), (control, index))         \
  EU_VALUE(EuControlSwitchGetPrimitiveV21, EuHandle, (EuHandle control, int index), (control, index))        \
  EU_VALUE(EuControlKnobGetPrimitiveV21, EuHandle, (EuHandle control, int index), (control, index))          \
  EU_VALUE(EuControlKnobCellGetPrimitiveV21, EuHandle, (EuHandle control, int index), (control, index))      \
  EU_VALUE(EuControlMultiMeterGetPrimitiveV21, EuHandle, (EuHandle control, int index), (control, index))    \
  EU_VALUE(EuControlTextDisplayGetPrimitiveV21, EuHandle, (EuHandle control, int index), (control, index))   \
  EU_VALUE(EuControlGraphGetPrimitiveV21, EuHandle, (EuHandle control, int index), (control, index))         \
  EU_STATUS(EuControlSwitchArrayPushBackV21, (EuHandle array, EuHandle member, int* memberId),               \
            (array, member, memberId))                                                                       \
  EU_STATUS(EuControlSwitchArrayRemove, (EuHandle array, int memberId), (array, memberId))                   \
  EU_STATUS(EuControlKnobCellArrayPushBackV21, (EuHandle array, EuHandle member, int* memberId),             \
            (array, member, memberId))                                                                       \
  EU_STATUS(EuControlKnobCellArrayRemove, (EuHandle array, int memberId), (array, memberId))                 \
  EU_VALUE(EuControlKnobCellArrayGetContainedControlByMemberID, EuHandle, (EuHandle array, int memberId),    \
           (array, memberId))                                                                                \
  EU_STATUS(EuControlMultiMeterSetFormat, (EuHandle meter, unsigned format, const int* types, int count),    \
            (meter, format, types, count))                                                                   \
  EU_STATUS(EuControlMultiMeterSetUserData, (EuHandle meter, int userId, int option),                        \
            (meter, userId, option))                                                                         \
  /* primitives */                                                                                           \
  EU_STATUS(EuPrimitiveControlInitializeV21, (EuHandle primitive, int type, int count),                      \
            (primitive, type, count))                                                                        \
  EU_STATUS(EuPrimitiveControlLoadValueTableInterpolatedInt32, (EuHandle primitive, int from, int to),       \
            (primitive, from, to))                                                                           \
  EU_STATUS(EuPrimitiveControlLoadValueTableInterpolatedFloatV21,                                            \
            (EuHandle primitive, float from, float to, int mode), (primitive, from, to, mode))               \
  EU_STATUS(EuPrimitiveControlLoadValueAtString, (EuHandle primitive, int index, const char* text),          \
            (primitive, index, text))                                                                        \
  EU_STATUS(                                                                                                 \
      EuPrimitiveControlLoadValueAtStrings48Long,                                                            \
      (EuHandle primitive, int index, const char* shortText, const char* mediumText, const char* longText),  \
      (primitive, index, shortText, mediumText, longText))                                                   \
  EU_STATUS(EuPrimitiveControlSetAlternateTable, (EuHandle primitive, EuHandle table), (primitive, table))   \
  EU_STATUS(EuPrimitiveControlSetCurrentIndex, (EuHandle primitive, int index, int option),                  \
            (primitive, index, option))                                                                      \
  EU_STATUS(EuPrimitiveControlSetCurrentValueInt32, (EuHandle primitive, int value), (primitive, value))     \
  EU_STATUS(EuPrimitiveControlSetCurrentValueFloat, (EuHandle primitive, float value), (primitive, value))   \
  EU_VALUE(EuPrimitiveControlGetCurrentValueInt32V21, int, (EuHandle primitive), (primitive))                \
  EU_VALUE(EuPrimitiveControlGetCurrentValueFloatV21, float, (EuHandle primitive), (primitive))              \
  EU_VALUE(EuPrimitiveControlGetValueAtInt32V21, int, (EuHandle primitive, int index), (primitive, index))   \
  EU_VALUE(EuPrimitiveControlGetValueAtFloatV21, float, (EuHandle primitive, int index), (primitive, index)) \
  EU_VALUE(EuPrimitiveControlGetValueTableSizeV21, int, (EuHandle primitive), (primitive))                   \
  EU_STATUS(EuPrimitiveControlChangeText, (EuHandle primitive, const char* text, int index),                 \
            (primitive, text, index))                                                                        \
  EU_STATUS(EuPrimitiveControlReset, (EuHandle primitive), (primitive))                                      \
  EU_STATUS(EuPrimitiveControlRefresh, (EuHandle primitive), (primitive))                                    \
  EU_STATUS(EuPrimitiveSwitchSetSwitchModeV21, (EuHandle primitive, int mode), (primitive, mode))            \
  EU_STATUS(EuPrimitiveKnobSetPositionRingModeV21, (EuHandle primitive, int mode), (primitive, mode))        \
  EU_STATUS(EuPrimitiveKnobSetPositionRingOverride, (EuHandle primitive, int value), (primitive, value))     \
  EU_STATUS(EuPrimitiveGraphSetPointColor, (EuHandle primitive, unsigned colour), (primitive, colour))       \
  EU_STATUS(EuPrimitiveGraphSetPointStyleV21, (EuHandle primitive, int style), (primitive, style))           \
  EU_STATUS(EuPrimitiveGraphDrawPointV21, (EuHandle primitive, float x, float y), (primitive, x, y))

// Statuses of the binding itself.
enum : int {
  EU_OK = 0,
  EU_LIBRARY_MISSING = 46,  // the client library could not be loaded from its trusted place
  EU_ENTRY_MISSING = 47,    // the library lacks the entry point
};
