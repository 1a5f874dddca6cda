// The date and time services of RBMATH. Callable services: every argument by reference, the
// optional feedback code last. The string arguments (pictures, dates, results) are read through
// the operational descriptors that the caller passes after the call (descriptor marker); without
// them an input is a string with a 2-byte length prefix and a result 80 fixed characters.
#pragma once

#include "rt/token.h"

extern "C" {

void ZARDYWK(const int32_t* lilian, int32_t* weekday, ConditionToken* feedback);
void ZARISEC(const int32_t* year, const int32_t* month, const int32_t* day, const int32_t* hours,
             const int32_t* minutes, const int32_t* seconds, const int32_t* milliseconds, double* lilian_seconds,
             ConditionToken* feedback);
void ZARSECI(const double* lilian_seconds, int32_t* year, int32_t* month, int32_t* day, int32_t* hours,
             int32_t* minutes, int32_t* seconds, int32_t* milliseconds, ConditionToken* feedback);
void ZARLOCT(int32_t* lilian, double* lilian_seconds, char* timestamp, ConditionToken* feedback);
void ZARGMT(int32_t* lilian, double* lilian_seconds, ConditionToken* feedback);
void ZARUTC(int32_t* lilian, double* lilian_seconds, ConditionToken* feedback);
void ZARGMTO(int32_t* hours, int32_t* minutes, double* seconds, ConditionToken* feedback);
void ZARSCEN(const int32_t* window, ConditionToken* feedback);
void ZARQCEN(int32_t* window, ConditionToken* feedback);

void ZARDATE(const int32_t* lilian, void* picture, void* result, ConditionToken* feedback);
void ZARDATM(const double* lilian_seconds, void* picture, void* result, ConditionToken* feedback);
void ZARDAYS(void* date, void* picture, int32_t* lilian, ConditionToken* feedback);
void ZARSECS(void* timestamp, void* picture, double* lilian_seconds, ConditionToken* feedback);

}  // extern "C"
