// The tree walker: evaluates the tree of text nodes that the parser builds from a command
// expression, leaving its results on the evaluation stack. References are resolved against the
// program's debug tables and pushed (with their subscripts, cross-sections and locators applied),
// literals are pushed as values, the operators of eval_ops.h are applied and the debugger's
// built-in functions are called through their family's routine. Every error sends its diagnostic
// and escapes (eval_stack.h), so the walk runs under the guard of a command's back end.
#pragma once

#include <cstdint>

#include "eval_stack.h"
#include "parser.h"
#include "resolve.h"

// What a reference entry keeps in its inline data beside its owning frame and symbol entry
// (eval_ops.h): the element descriptor of a structure and the symbol-table slot.
inline constexpr int kRefElementOffset = 8;
inline constexpr int kRefSlotOffset = 12;

// The block in which the walk resolves names; the back ends set it before each walk (which
// also drops what an abandoned walk left).
void walk_set_block(const ActiveBlockEntry* block);
const ActiveBlockEntry* walk_block();

// Evaluates every node of the sibling list that starts at `first`, in order. An expression that
// nests deeper than 16,384 levels is error 1041.
void WALK_TEXT(const TextNode* first);

// Pushes the reference to a resolved variable, with the subscripts written in the reference node
// (null: none). With a locator (has_locator), the variable must be BASED and its address is the
// locator's value.
void COMPLETE_RFRNC(const ResolvedReference& resolved, const RefList* subscripts, bool has_locator,
                    uint32_t locator);

// The routine of a built-in family (1-16; null for another number): the routine pops the
// built-in's arguments and pushes its result.
using BuiltinRoutine = void (*)(const ResolvedReference& builtin);
BuiltinRoutine builtin_family_routine(int family);
