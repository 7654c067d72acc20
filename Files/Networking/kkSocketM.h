// The socket layer under kkSocket and kkServer: starting the layer, IPv4 name resolution, the last error, and
// the socket-layer error numbers and texts that results and logs carry. The calls on one socket are kkSocket's
// (its operating-system half lives in Linux/kkSocketM.cpp).
//
// Error codes keep the numbering of the socket layer games were written against (10061 connection refused,
// 11001 host not found, ...), whatever the operating system's own numbers are.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kWsaEINTR = 10004;
constexpr int32_t kWsaEBADF = 10009;
constexpr int32_t kWsaEACCES = 10013;
constexpr int32_t kWsaEFAULT = 10014;
constexpr int32_t kWsaEINVAL = 10022;
constexpr int32_t kWsaEMFILE = 10024;
constexpr int32_t kWsaEWOULDBLOCK = 10035;
constexpr int32_t kWsaEINPROGRESS = 10036;
constexpr int32_t kWsaEALREADY = 10037;
constexpr int32_t kWsaENOTSOCK = 10038;
constexpr int32_t kWsaEDESTADDRREQ = 10039;
constexpr int32_t kWsaEMSGSIZE = 10040;
constexpr int32_t kWsaEPROTOTYPE = 10041;
constexpr int32_t kWsaENOPROTOOPT = 10042;
constexpr int32_t kWsaEPROTONOSUPPORT = 10043;
constexpr int32_t kWsaEOPNOTSUPP = 10045;
constexpr int32_t kWsaEAFNOSUPPORT = 10047;
constexpr int32_t kWsaEADDRINUSE = 10048;
constexpr int32_t kWsaEADDRNOTAVAIL = 10049;
constexpr int32_t kWsaENETDOWN = 10050;
constexpr int32_t kWsaENETUNREACH = 10051;
constexpr int32_t kWsaENETRESET = 10052;
constexpr int32_t kWsaECONNABORTED = 10053;
constexpr int32_t kWsaECONNRESET = 10054;
constexpr int32_t kWsaENOBUFS = 10055;
constexpr int32_t kWsaEISCONN = 10056;
constexpr int32_t kWsaENOTCONN = 10057;
constexpr int32_t kWsaESHUTDOWN = 10058;
constexpr int32_t kWsaETIMEDOUT = 10060;
constexpr int32_t kWsaECONNREFUSED = 10061;
constexpr int32_t kWsaEHOSTDOWN = 10064;
constexpr int32_t kWsaEHOSTUNREACH = 10065;
constexpr int32_t kWsaSYSCALLFAILURE = 10107;
constexpr int32_t kWsaSERVICE_NOT_FOUND = 10108;
constexpr int32_t kWsaHOST_NOT_FOUND = 11001;
constexpr int32_t kWsaTRY_AGAIN = 11002;
constexpr int32_t kWsaNO_RECOVERY = 11003;
constexpr int32_t kWsaNO_DATA = 11004;

// Once per process, by the first network built-in or server; later calls do nothing.
void Winsock_Start();

// The socket-layer number of an operating-system error (errno).
int32_t Winsock_ErrorFromErrno(int error);
// The socket-layer number of a name-resolution failure (a getaddrinfo result).
int32_t Winsock_ErrorFromResolve(int error);
// The text logged for an error after a failed accept; null for the numbers that log nothing.
const char* Winsock_ErrorText(int32_t code);

// "localhost" is 127.0.0.1, a dotted address converts directly, any other name is looked up (its first
// IPv4 address). The address in network byte order; false, with the last error set, when there is none,
// and as soon as the shut-down signal comes while a name server is waited for (an interrupted call).
bool Winsock_ResolveAddress(const char* host, uint32_t* address);
// The resolved address as "%d.%d.%d.%d"; empty when the name cannot be resolved.
std::string Winsock_ResolveText(const char* host);
// An address in network byte order as "%d.%d.%d.%d" into 16 characters.
void Winsock_AddressText(uint32_t address, char text[16]);
