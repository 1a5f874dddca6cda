// The conversions that stream input calls for particular items: the text of an unquoted item
// read as the arithmetic constant it spells and converted to the target (KVABCCLA, KVAPHCLA),
// and hexadecimal digit text to bytes (KVAPCIHA, KVAPHIHA). All take the string-to-string
// argument form (source, source record, source string descriptor, target, target record,
// target string descriptor) and are assembly shells that own a CONVERSION retry point.
#pragma once

#include "rt/descriptors.h"

extern "C" {
void KVABCCLA(const void* source, const void* source_record, const StringDescriptor* source_descriptor, void* target,
              const void* target_record, const StringDescriptor* target_descriptor);
void KVAPHCLA(const void* source, const void* source_record, const StringDescriptor* source_descriptor, void* target,
              const void* target_record, const StringDescriptor* target_descriptor);
void KVAPCIHA(const void* source, const void* source_record, const StringDescriptor* source_descriptor, void* target,
              const void* target_record, const StringDescriptor* target_descriptor);
void KVAPHIHA(const void* source, const void* source_record, const StringDescriptor* source_descriptor, void* target,
              const void* target_record, const StringDescriptor* target_descriptor);
}
