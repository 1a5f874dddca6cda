      * The peer of decimal_bench: the same mix of 15-digit packed-decimal
      * operations on COMP-3 fields. The iteration count is the first
      * argument; the results are displayed for comparison.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. DECIMAL-MIX.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 A PIC S9(13)V99 COMP-3 VALUE 1234567890123.45.
       01 C PIC S9(13)V99 COMP-3 VALUE 3.07.
       01 G PIC S9(13)V99 COMP-3 VALUE 0.
       01 D PIC S9(17)V9(4) COMP-3 VALUE 0.
       01 E PIC S9(13)V99 COMP-3 VALUE 0.
       01 N PIC S9(9) COMP-5 VALUE 0.
       01 I PIC S9(9) COMP-5 VALUE 0.
       01 ARG PIC X(20) VALUE SPACES.
       PROCEDURE DIVISION.
           ACCEPT ARG FROM ARGUMENT-VALUE
           COMPUTE N = FUNCTION NUMVAL(ARG)
           PERFORM VARYING I FROM 1 BY 1 UNTIL I > N
              ADD A TO C GIVING G
              MULTIPLY A BY C GIVING D
              DIVIDE A BY C GIVING E ROUNDED
           END-PERFORM
           DISPLAY G
           DISPLAY D
           DISPLAY E
           STOP RUN.
