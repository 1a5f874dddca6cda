      * The peer of decimal_bench: the mix of packed-decimal operations
      * on COMP-3 fields that decimal_mix.S runs through KVAPDBCD.
      * Arguments: passes, rows, the input file of rows, the output
      * file for the rows with their results, and a mask of eleven
      * characters ("1": the class runs). Each pass runs every class
      * over every row; the rows are written back after the last pass.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. DECIMAL-MIX.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT IN-FILE ASSIGN TO IN-NAME
               ORGANIZATION IS SEQUENTIAL.
           SELECT OUT-FILE ASSIGN TO OUT-NAME
               ORGANIZATION IS SEQUENTIAL.
       DATA DIVISION.
       FILE SECTION.
       FD IN-FILE.
       01 IN-REC PIC X(257).
       FD OUT-FILE.
       01 OUT-REC PIC X(257).
       WORKING-STORAGE SECTION.
       01 IN-NAME PIC X(256).
       01 OUT-NAME PIC X(256).
       01 ARG PIC X(32).
       01 MASK PIC X(11).
       01 PASSES PIC S9(9) COMP-5.
       01 ROWS PIC S9(9) COMP-5.
       01 P PIC S9(9) COMP-5.
       01 J PIC S9(9) COMP-5.
      * One row: the classes in order, each its operands and result.
       01 T.
          05 ROW OCCURS 4096 TIMES.
      *      1: short add
             10 A1 PIC S9(7)V99 COMP-3.
             10 B1 PIC S9(7)V99 COMP-3.
             10 R1 PIC S9(8)V99 COMP-3.
      *      2: long subtract
             10 A2 PIC S9(23)V9(4) COMP-3.
             10 B2 PIC S9(23)V9(4) COMP-3.
             10 R2 PIC S9(24)V9(4) COMP-3.
      *      3: short multiply
             10 A3 PIC S9(5)V99 COMP-3.
             10 B3 PIC S9(3)V99 COMP-3.
             10 R3 PIC S9(8)V9(4) COMP-3.
      *      4: 11-digit factors
             10 A4 PIC S9(9)V99 COMP-3.
             10 B4 PIC S9(9)V99 COMP-3.
             10 R4 PIC S9(18)V9(4) COMP-3.
      *      5: long multiply
             10 A5 PIC S9(13)V99 COMP-3.
             10 B5 PIC S9(11)V99 COMP-3.
             10 R5 PIC S9(24)V9(4) COMP-3.
      *      6: short rounded divide
             10 A6 PIC S9(7)V99 COMP-3.
             10 B6 PIC S9(3)V99 COMP-3.
             10 R6 PIC S9(7)V99 COMP-3.
      *      7: rounded divide by a divisor of 2^32 and more
             10 A7 PIC S9(17)V99 COMP-3.
             10 B7 PIC S9(11)V99 COMP-3.
             10 R7 PIC S9(9)V9(4) COMP-3.
      *      8: long rounded divide
             10 A8 PIC S9(21)V99 COMP-3.
             10 B8 PIC S9(5)V99 COMP-3.
             10 R8 PIC S9(21)V99 COMP-3.
      *      9: short compare
             10 A9 PIC S9(11)V99 COMP-3.
             10 B9 PIC S9(11)V99 COMP-3.
             10 F9 PIC X.
      *      10: long compare
             10 A10 PIC S9(23)V9(4) COMP-3.
             10 B10 PIC S9(23)V9(4) COMP-3.
             10 F10 PIC X.
      *      11: add of different scales
             10 A11 PIC S9(15)V99 COMP-3.
             10 B11 PIC S9(3) COMP-3.
             10 R11 PIC S9(16)V99 COMP-3.
       PROCEDURE DIVISION.
           ACCEPT ARG FROM ARGUMENT-VALUE
           COMPUTE PASSES = FUNCTION NUMVAL(ARG)
           ACCEPT ARG FROM ARGUMENT-VALUE
           COMPUTE ROWS = FUNCTION NUMVAL(ARG)
           ACCEPT IN-NAME FROM ARGUMENT-VALUE
           ACCEPT OUT-NAME FROM ARGUMENT-VALUE
           ACCEPT MASK FROM ARGUMENT-VALUE
           OPEN INPUT IN-FILE
           PERFORM VARYING J FROM 1 BY 1 UNTIL J > ROWS
              READ IN-FILE INTO ROW(J)
           END-PERFORM
           CLOSE IN-FILE
           PERFORM VARYING P FROM 1 BY 1 UNTIL P > PASSES
              PERFORM VARYING J FROM 1 BY 1 UNTIL J > ROWS
                 PERFORM ONE-ROW
              END-PERFORM
           END-PERFORM
           OPEN OUTPUT OUT-FILE
           PERFORM VARYING J FROM 1 BY 1 UNTIL J > ROWS
              WRITE OUT-REC FROM ROW(J)
           END-PERFORM
           CLOSE OUT-FILE
           STOP RUN.
       ONE-ROW.
           IF MASK(1:1) = "1"
              ADD A1(J) TO B1(J) GIVING R1(J)
           END-IF
           IF MASK(2:1) = "1"
              SUBTRACT B2(J) FROM A2(J) GIVING R2(J)
           END-IF
           IF MASK(3:1) = "1"
              MULTIPLY A3(J) BY B3(J) GIVING R3(J)
           END-IF
           IF MASK(4:1) = "1"
              MULTIPLY A4(J) BY B4(J) GIVING R4(J)
           END-IF
           IF MASK(5:1) = "1"
              MULTIPLY A5(J) BY B5(J) GIVING R5(J)
           END-IF
           IF MASK(6:1) = "1"
              DIVIDE A6(J) BY B6(J) GIVING R6(J) ROUNDED
           END-IF
           IF MASK(7:1) = "1"
              DIVIDE A7(J) BY B7(J) GIVING R7(J) ROUNDED
           END-IF
           IF MASK(8:1) = "1"
              DIVIDE A8(J) BY B8(J) GIVING R8(J) ROUNDED
           END-IF
           IF MASK(9:1) = "1"
              IF A9(J) > B9(J)
                 MOVE "G" TO F9(J)
              ELSE
                 IF A9(J) = B9(J)
                    MOVE "E" TO F9(J)
                 ELSE
                    MOVE "L" TO F9(J)
                 END-IF
              END-IF
           END-IF
           IF MASK(10:1) = "1"
              IF A10(J) > B10(J)
                 MOVE "G" TO F10(J)
              ELSE
                 IF A10(J) = B10(J)
                    MOVE "E" TO F10(J)
                 ELSE
                    MOVE "L" TO F10(J)
                 END-IF
              END-IF
           END-IF
           IF MASK(11:1) = "1"
              ADD A11(J) TO B11(J) GIVING R11(J)
           END-IF.
