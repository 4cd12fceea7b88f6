/*
 * Defines TypeId() for the five event classes; each keeps its own static id, starting at 0, which
 * KFbxEventTypeId receives with the class name.
 */
#include "interchange/io/KFbxIOEvents.h"

#define KFBX_IO_EVENT_TYPE_ID(Name)    \
  uint32_t Name::TypeId() {            \
    static uint32_t id = 0;            \
    return KFbxEventTypeId(id, #Name); \
  }

KFBX_IO_EVENT_TYPE_ID(KFbxEventPreImport)
KFBX_IO_EVENT_TYPE_ID(KFbxEventPostImport)
KFBX_IO_EVENT_TYPE_ID(KFbxEventPreExport)
KFBX_IO_EVENT_TYPE_ID(KFbxEventPostExport)
KFBX_IO_EVENT_TYPE_ID(KFbxEventReferencedDocument)

#undef KFBX_IO_EVENT_TYPE_ID
